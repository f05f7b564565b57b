# What every script of the project needs, written once; POSIX sh, sourced
# after the script has set `top` (the checkout) and `prog` (its name in
# messages):
#
#   top=$(cd "$(dirname "$0")/.." && pwd -P) prog=NAME
#   . "$top/tools/lib.sh"
#
# fail MESSAGE...            says "PROG: MESSAGE" on stderr and exits 1
# need COMMAND=PACKAGE...    fails unless every COMMAND is on PATH, naming
#                            those missing and the apt-get install that
#                            brings them
# needs NEED...              need for the commands cmake/prerequisites.txt
#                            gives for what NEED names (build, check, ...)
# make_scratch [PARENT]      makes $scratch, a directory of this run's own
#                            in PARENT; unless given, in AUTOPKGTEST_TMP
#                            where autopkgtest sets it, since a test may not
#                            write in the source tree, else in the build
#                            tree, where programs may run even when /tmp is
#                            mounted noexec
# blank_free DIR             sets $blank_free to a path of DIR that holds no
#                            blank, for tools that split paths on blanks:
#                            DIR itself, or a symlink to it in a directory
#                            of this run's own in TMPDIR, removed with the
#                            scratch directory (nothing runs from there: the
#                            link leads back to DIR)
# spawn COMMAND...           starts COMMAND in the background, in a process
#                            group of its own; its pid is in $spawned
# reap PID                   waits for a spawned command; its status
# await COMMAND...           spawns COMMAND and reaps it, its standard input
#                            /dev/null: a long command run so that a signal
#                            to the script stops it at once, even one sent
#                            to the script alone
# side_by_side LOGS REPORT ITEMS COMMAND...
#                            runs COMMAND... ITEM for every item of ITEMS (a
#                            blank-separated list) at once, output in
#                            LOGS/ITEM.log, then calls REPORT ITEM STATUS LOG
#                            for each in the list's order, as each ends;
#                            status 1 if any failed
# take_slot DIR [first]      waits until one of the slot files of DIR is
#                            free and holds it, on descriptor 9, until the
#                            script ends. With "first" (for a script that
#                            others wait for), it goes before every caller
#                            without: while it waits, it holds DIR/.first
#                            shared on descriptor 7, and those take no slot.
#                            What the script starts that might outlive it
#                            (mmdebstrap, sbuild) is started without
#                            descriptor 9 (9>&-, or only_fds)
# hold_slot                  take_slot, where BYTELIST_ROOT_SLOTS names a
#                            directory of slot files (a run that bounds how
#                            many roots it makes at once makes them), first
#                            where BYTELIST_SLOT_FIRST is set; elsewhere
#                            nothing. Where BYTELIST_SLOT_WAITS names a
#                            file, the seconds it waited are added to it, a
#                            line each time
# only_fds                   a perl program: `perl -e "$only_fds" OUT ERR
#                            COMMAND...` runs COMMAND with the caller's
#                            descriptors OUT and ERR (1 and 2, or two above
#                            2) as its 1 and 2, and none other open but its
#                            input. For mmdebstrap: Debian 13's hands apt a
#                            hook for sh, `cat >&N`, N the first descriptor
#                            free when it made its pipe, and dash takes no
#                            N above 9, which a few descriptors left open
#                            by the caller make it
# cache_view                 sets $cache_in and $cache_out, an mmdebstrap
#                            setup hook and a last customize hook that give
#                            the root this machine's apt cache to read,
#                            through an overlay whose writes stay in
#                            $scratch: nothing a root writes reaches the
#                            host's cache (apt takes a cached .deb by its
#                            name and size). mmdebstrap must run in a mount
#                            namespace of its own.
# setting FILE NAME          the value of the setting NAME in FILE, a file
#                            of NAME=VALUE lines, read as data; fails if
#                            FILE has none
# version                    the upstream version of the newest entry of the
#                            changelog: without its epoch and Debian revision
# release_epoch              the newest entry's date, as seconds since 1970
# table_get TABLE KEY_FIELD KEY FIELD...
#                            those fields of the row of TABLE whose KEY_FIELD
#                            is KEY; the first row of a table names its fields
# table_column TABLE FIELD...
#                            those fields of every row, a row a line
#
# On exit, and on INT, TERM and HUP alike (dash runs no EXIT trap on a
# signal), every spawned command's group is stopped, the script's own
# `cleanup_hook` runs if it defines one, and $scratch is removed. The
# cleanup runs once, whole: INT, TERM and HUP are ignored while it runs, by
# it and by what it runs, and what it waits for has a time limit
# (lib_grace, then KILL). A signal then ends the script as that signal
# would have.
# shellcheck shell=sh
export LC_ALL=C
# shellcheck disable=SC2154 # the sourcing script sets top
changelog=$top/debian/changelog

# shellcheck disable=SC2154 # the sourcing script sets prog
fail() {
	echo "$prog: $*" >&2
	exit 1
}

need() {
	lib_missing='' lib_packages=''
	for lib_pair; do
		command -v "${lib_pair%%=*}" >/dev/null 2>&1 && continue
		lib_missing="$lib_missing ${lib_pair%%=*}"
		case " $lib_packages " in
		*" ${lib_pair#*=} "*) ;;
		*) lib_packages="$lib_packages ${lib_pair#*=}" ;;
		esac
	done
	[ -z "$lib_missing" ] || fail "missing:$lib_missing; as root: apt-get install -y$lib_packages"
}

needs() {
	lib_pairs=$(table_column "$top/cmake/prerequisites.txt" package command needs) || fail "cannot read cmake/prerequisites.txt"
	lib_pairs=$(printf '%s\n' "$lib_pairs" | awk -v wanted="$*" '
		$2 != "-" {
			n = split($3, have, ","); m = split(wanted, want, " ")
			for (i = 1; i <= n; i++) for (j = 1; j <= m; j++) if (have[i] == want[j]) { print $2 "=" $1; next }
		}')
	# shellcheck disable=SC2086 # one word a pair, none with a blank
	need $lib_pairs
}

make_scratch() {
	scratch_parent=${1:-${AUTOPKGTEST_TMP:-$top/build/tmp}}
	# Another run's cleanup may remove the build tree's tmp between the two.
	for _ in 1 2 3; do
		mkdir -p "$scratch_parent" || fail "cannot make $scratch_parent"
		scratch=$(mktemp -d "$scratch_parent/$prog.XXXXXX" 2>/dev/null) && return 0
	done
	fail "cannot make a scratch directory in $scratch_parent"
}

# shellcheck disable=SC2034 # blank_free is the caller's answer
blank_free() {
	case $1 in
	*[[:space:]]*) ;;
	*)
		blank_free=$1
		return 0 ;;
	esac
	lib_links=$(mktemp -d "${TMPDIR:-/tmp}/$prog.XXXXXX") || fail "cannot make a directory in ${TMPDIR:-/tmp}"
	case $lib_links in
	*[[:space:]]*) fail "TMPDIR, $lib_links, holds a blank too" ;;
	esac
	ln -s "$1" "$lib_links/dir" || fail "cannot link $1 from $lib_links"
	blank_free=$lib_links/dir
}

children=
spawn() {
	# A group of its own, so that stopping it stops what it started; setsid
	# does not fork here, since a background job leads no group.
	setsid "$@" &
	spawned=$!
	children="$children $spawned"
}

await() {
	spawn "$@"
	reap "$spawned"
}

reap() {
	reaped=0
	wait "$1" || reaped=$?
	rest=
	for child in $children; do
		[ "$child" = "$1" ] || rest="$rest $child"
	done
	children=$rest
	return "$reaped"
}

# How long the groups a cleanup stops have to end, in fifths of a second,
# before they are killed.
lib_grace=150

# lib_running PID: whether that process runs, not ended (a zombie has).
lib_running() {
	lib_state=$(sed 's/.*) //; s/ .*//' "/proc/$1/stat" 2>/dev/null) || return 1
	[ -n "$lib_state" ] && [ "$lib_state" != Z ]
}

# lib_gone GROUP: whether no process of the group is left.
lib_gone() {
	! kill -s 0 -- "-$1" 2>/dev/null
}

# Each group is stopped, and waited for until its time runs out, then
# killed. dash's kill takes a group, -PID after --, only in its -s form.
stop_children() {
	for child in $children; do
		kill -s TERM -- "-$child" 2>/dev/null || kill -s TERM "$child" 2>/dev/null || :
	done
	lib_waited=0
	for child in $children; do
		while lib_running "$child" && [ "$lib_waited" -lt "$lib_grace" ]; do
			sleep 0.2
			lib_waited=$((lib_waited + 1))
		done
		! lib_running "$child" || kill -s KILL -- "-$child" 2>/dev/null || kill -s KILL "$child" 2>/dev/null || :
		wait "$child" 2>/dev/null || :
		until lib_gone "$child" || [ "$lib_waited" -ge "$lib_grace" ]; do
			sleep 0.2
			lib_waited=$((lib_waited + 1))
		done
		kill -s KILL -- "-$child" 2>/dev/null || :
	done
	children=
}

lib_cleaned=
lib_cleanup() {
	[ -z "$lib_cleaned" ] || return 0
	lib_cleaned=yes
	# INT, TERM and HUP ignored while it runs, by the script and by what it
	# runs (userdel, rm), which a signal to the script's group reaches too.
	trap '' INT TERM HUP
	stop_children
	if command -v cleanup_hook >/dev/null 2>&1; then
		cleanup_hook || :
	fi
	if [ -n "${lib_links-}" ]; then
		rm -rf -- "$lib_links"
		lib_links=
	fi
	if [ -n "${scratch-}" ]; then
		rm -rf -- "$scratch"
		[ "$scratch_parent" != "$top/build/tmp" ] || rmdir -- "$scratch_parent" 2>/dev/null || :
		scratch=
	fi
}

# lib_end SIGNAL: the script ends as SIGNAL would have ended it.
lib_end() {
	trap - EXIT INT TERM HUP
	kill -s "$1" "$$"
	# A shell that outlives its own signal (none should) still ends.
	exit 1
}

# lib_signal SIGNAL: the cleanup, then the end SIGNAL gives. Each trap
# ignores the signals first, so that none runs a second cleanup.
lib_signal() {
	lib_cleanup
	lib_end "$1"
}

# shellcheck disable=SC2154 # the trap's own text sets lib_status
trap 'lib_status=$?; lib_cleanup; exit $lib_status' EXIT
trap 'trap "" INT TERM HUP; lib_signal INT' INT
trap 'trap "" INT TERM HUP; lib_signal TERM' TERM
trap 'trap "" INT TERM HUP; lib_signal HUP' HUP

side_by_side() {
	logs=$1 report=$2 items=$3
	shift 3
	mkdir -p "$logs" || fail "cannot make $logs"
	pids=
	for item in $items; do
		spawn "$@" "$item" </dev/null >"$logs/$item.log" 2>&1
		pids="$pids $item=$spawned"
	done
	failed=0
	for pair in $pids; do
		item=${pair%=*}
		status=0
		reap "${pair##*=}" || status=$?
		"$report" "$item" "$status" "$logs/$item.log" || failed=1
		[ "$status" = 0 ] || failed=1
	done
	return "$failed"
}

take_slot() {
	# The others look for a slot only when they can lock .first alone. (The
	# glob below takes no name that starts with a dot.)
	lib_first=$1/.first
	if [ -n "${2-}" ]; then
		exec 7>>"$lib_first" && flock -s 7 || fail "cannot lock $lib_first"
	fi
	while :; do
		if [ -n "${2-}" ] || [ ! -e "$lib_first" ] || flock -n -x "$lib_first" true; then
			for lib_slot in "$1"/*; do
				[ -f "$lib_slot" ] || fail "no slot files in $1"
				exec 9>>"$lib_slot"
				if flock -n 9; then
					[ -z "${2-}" ] || exec 7>&-
					return 0
				fi
				exec 9>&-
			done
		fi
		sleep 1
	done
}

hold_slot() {
	[ -n "${BYTELIST_ROOT_SLOTS-}" ] || return 0
	lib_since=$(date +%s)
	take_slot "$BYTELIST_ROOT_SLOTS" ${BYTELIST_SLOT_FIRST:+first}
	[ -z "${BYTELIST_SLOT_WAITS-}" ] || echo $(($(date +%s) - lib_since)) >>"$BYTELIST_SLOT_WAITS"
}

# Perl is Essential in Debian, and mmdebstrap is written in it; the
# descriptors open are read in /proc, which mmdebstrap needs as well.
# shellcheck disable=SC2016,SC2034 # perl's own variables; the callers use it
only_fds='use POSIX ();
sub fail { print STDERR "only_fds: @_\n"; exit 1 }
my ($out, $err) = splice @ARGV, 0, 2;
defined POSIX::dup2($out, 1) && defined POSIX::dup2($err, 2) or fail "descriptors $out and $err: $!";
opendir my $d, "/proc/self/fd" or fail "/proc/self/fd: $!";
my @open = grep { /^[0-9]+$/ && $_ > 2 } readdir $d;
closedir $d;
POSIX::close($_) for @open;
exec { $ARGV[0] } @ARGV or fail "cannot run $ARGV[0]: $!";'

cache_view() {
	mkdir "$scratch/cache" "$scratch/cache/upper" "$scratch/cache/work" || fail "cannot make $scratch/cache"
	export BYTELIST_CACHE="$scratch/cache"
	# Relative to the directory the hook is in, so that no path is parsed
	# as the mount's options. Without an overlay, the root downloads all.
	# shellcheck disable=SC2016,SC2034 # the hooks expand their own variables; the caller uses them
	cache_in='mkdir -p "$1/var/cache/apt/archives" && { (cd "$BYTELIST_CACHE" && mount -t overlay overlay -o lowerdir=/var/cache/apt/archives,upperdir=upper,workdir=work "$1/var/cache/apt/archives") || echo "no overlay of the apt cache: the root downloads every package" >&2; }'
	# shellcheck disable=SC2016,SC2034 # the hooks expand their own variables; the caller uses them
	cache_out='! mountpoint -q "$1/var/cache/apt/archives" || umount "$1/var/cache/apt/archives"'
}

setting() {
	awk -v name="$2" -v file="$1" '
		index($0, name "=") == 1 { print substr($0, length(name) + 2); found = 1; exit }
		END { if (!found) { print file ": no setting " name > "/dev/stderr"; exit 1 } }' "$1"
}

# The changelog as cmake/Changelog.cmake reads it: by dpkg-parsechangelog
# where it is installed, else by its header and its trailer as
# deb-changelog(5) has them.
version() {
	if command -v dpkg-parsechangelog >/dev/null 2>&1; then
		lib_version=$(dpkg-parsechangelog -l "$changelog" -S Version) || return 1
	else
		lib_version=$(sed -n 's/^[A-Za-z0-9][A-Za-z0-9.+-]* (\([^() ]*\)).*/\1/p' "$changelog" | head -n 1)
	fi
	[ -n "$lib_version" ] || return 0
	# An epoch ends at the first colon, the revision starts at the last "-".
	lib_version=${lib_version#*:}
	printf '%s\n' "${lib_version%-*}"
}

release_epoch() {
	if command -v dpkg-parsechangelog >/dev/null 2>&1; then
		dpkg-parsechangelog -l "$changelog" -S Timestamp
	else
		lib_date=$(sed -n 's/^ -- .*> \{1,2\}\([^ ].*\)$/\1/p' "$changelog" | head -n 1)
		[ -z "$lib_date" ] || date -u -d "$lib_date" +%s
	fi
}

table_get() {
	t=$1 key_field=$2 key=$3
	shift 3
	# awk reads the table itself, so that a table it cannot read fails.
	awk -v key_field="$key_field" -v key="$key" -v want="$*" -v t="$t" '
		/^#/ || !NF { next }
		!n { for (i = 1; i <= NF; i++) column[$i] = i; n = NF; next }
		NF != n { print t ": a row of " n " fields has " NF ": " $0 > "/dev/stderr"; bad = 1; exit 2 }
		!(key_field in column) { print t ": no field " key_field > "/dev/stderr"; bad = 1; exit 2 }
		$column[key_field] == key {
			m = split(want, w)
			for (i = 1; i <= m; i++) {
				if (!(w[i] in column)) { print t ": no field " w[i] > "/dev/stderr"; bad = 1; exit 2 }
				printf "%s%s", $column[w[i]], i < m ? " " : "\n"
			}
			found = 1
		}
		END { if (!bad && !found) { print t ": no row whose " key_field " is " key > "/dev/stderr"; exit 2 } }' "$t"
}

table_column() {
	t=$1
	shift
	awk -v want="$*" -v t="$t" '
		/^#/ || !NF { next }
		!n { for (i = 1; i <= NF; i++) column[$i] = i; n = NF; m = split(want, w)
			for (i = 1; i <= m; i++) if (!(w[i] in column)) { print t ": no field " w[i] > "/dev/stderr"; exit 2 }
			next }
		NF != n { print t ": a row of " n " fields has " NF ": " $0 > "/dev/stderr"; exit 2 }
		{ line = $column[w[1]]; for (i = 2; i <= m; i++) line = line " " $column[w[i]]; print line }' "$t"
}
