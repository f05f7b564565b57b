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
#                            in PARENT, the build tree unless given, where
#                            programs may run even when /tmp is mounted
#                            noexec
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
# hold_slot                  where BYTELIST_ROOT_SLOTS names a directory of
#                            slot files (a run that bounds how many roots it
#                            makes at once makes them), waits until one is
#                            free and holds it, on descriptor 9, until the
#                            script ends; elsewhere does nothing. What the
#                            script starts that might outlive it (mmdebstrap
#                            and what it runs) is started with 9>&-
# version                    the version of the newest entry of the changelog
# table_get TABLE KEY_FIELD KEY FIELD...
#                            those fields of the row of TABLE whose KEY_FIELD
#                            is KEY; the first row of a table names its fields
# table_column TABLE FIELD...
#                            those fields of every row, a row a line
#
# On exit, and on INT, TERM and HUP alike (dash runs no EXIT trap on a
# signal), every spawned command's group is stopped (TERM, and KILL for what
# is left of it after BYTELIST_STOP_WAIT seconds, 30 unless given), the
# script's own `cleanup_hook` runs if it defines one, and $scratch is
# removed; the cleanup runs once, deaf to further signals, and a signal then
# ends the script as that signal would have.
export LC_ALL=C
changelog=$top/debian/changelog

fail() {
	echo "$prog: $*" >&2
	exit 1
}

need() {
	lib_missing= lib_packages=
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
	scratch_parent=${1:-$top/build/tmp}
	# Another run's cleanup may remove the build tree's tmp between the two.
	for attempt in 1 2 3; do
		mkdir -p "$scratch_parent" || fail "cannot make $scratch_parent"
		scratch=$(mktemp -d "$scratch_parent/$prog.XXXXXX" 2>/dev/null) && return 0
	done
	fail "cannot make a scratch directory in $scratch_parent"
}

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

# dash's kill takes a group, -PID after --, only in its -s form. A group
# whose first process outlives TERM by BYTELIST_STOP_WAIT seconds (30 unless
# given) is killed, and so is what is left of it then, so that the cleanup
# waits a bounded time.
stop_children() {
	lib_wait=${BYTELIST_STOP_WAIT:-30}
	case $lib_wait in
	'' | *[!0-9]*) lib_wait=30 ;;
	esac
	for child in $children; do
		kill -s TERM -- "-$child" 2>/dev/null || kill -s TERM "$child" 2>/dev/null || :
	done
	for child in $children; do
		setsid sh -c 'sleep "$1"; kill -s KILL -- "-$2" 2>/dev/null' sh "$lib_wait" "$child" &
		lib_timer=$!
		wait "$child" 2>/dev/null || :
		kill -s TERM -- "-$lib_timer" 2>/dev/null || :
		wait "$lib_timer" 2>/dev/null || :
		kill -s KILL -- "-$child" 2>/dev/null || :
	done
	children=
}

lib_cleanup() {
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

# The cleanup runs once: a signal during it is ignored.
lib_signal() {
	trap '' INT TERM HUP
	trap - EXIT
	lib_cleanup
	trap - INT TERM HUP
	kill -s "$1" "$$"
}

trap 'lib_status=$?; trap "" INT TERM HUP; lib_cleanup; exit $lib_status' EXIT
trap 'lib_signal INT' INT
trap 'lib_signal TERM' TERM
trap 'lib_signal HUP' HUP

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

hold_slot() {
	[ -n "${BYTELIST_ROOT_SLOTS-}" ] || return 0
	while :; do
		for lib_slot in "$BYTELIST_ROOT_SLOTS"/*; do
			[ -f "$lib_slot" ] || fail "no slot files in $BYTELIST_ROOT_SLOTS"
			exec 9>>"$lib_slot"
			flock -n 9 && return 0
			exec 9>&-
		done
		sleep 1
	done
}

version() {
	sed -n '1s/^[a-z0-9.+-]* (\([^)]*\)).*/\1/p' "$changelog" | sed 's/-[^-]*$//'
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
