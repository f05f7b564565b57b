# The ordinary user that Debian's tools run as (sbuild, autopkgtest), with a
# range of subordinate ids for their user namespaces; POSIX sh, sourced after
# tools/lib.sh:
#
# build_user        sets $build_user, $build_uid, $build_gid and $build_tmp
#                   (a directory of the user's own, for its scratch). An
#                   ordinary caller is the user, and must have a range in
#                   /etc/subuid and /etc/subgid. For root, a user of this
#                   run alone is made, bytelist-sb-RANDOM, with a range of
#                   its own that useradd picks (as adduser does), which no
#                   other range overlaps; it, its ranges and its home go
#                   when the script ends (build_user_remove, from the
#                   script's cleanup_hook).
# as_user COMMAND...
#                   runs COMMAND as that user, with its own HOME, PATH and
#                   TMPDIR and nothing else of this environment
# as_user_spawn COMMAND...
#                   as_user, spawned (tools/lib.sh's spawn)
# to_user FILE DEST writes FILE to DEST as the user, so that no file of its
#                   is written by root
# from_user FILE DEST
#                   writes the user's FILE to DEST, a new file of the
#                   caller's, read by the user: root never follows a link
#                   the user may have made
# shellcheck shell=sh disable=SC2154 # prog and scratch are tools/lib.sh's
build_user_made=

build_user() {
	need setpriv=util-linux newuidmap=uidmap newgidmap=uidmap
	if [ "$(id -u)" != 0 ]; then
		build_user=$(id -un) build_uid=$(id -u) build_gid=$(id -g)
		for ids in /etc/subuid /etc/subgid; do
			awk -F: -v name="$build_user" -v uid="$build_uid" '($1 == name || $1 == uid) && $3 >= 65536 { found = 1 } END { exit !found }' "$ids" 2>/dev/null ||
				fail "$build_user has no range of 65536 ids in $ids (as root: usermod --add-subuids FIRST-LAST --add-subgids FIRST-LAST $build_user)"
		done
		make_scratch
		build_tmp=$scratch
		return 0
	fi
	need useradd=passwd userdel=passwd
	for ids in /etc/subuid /etc/subgid; do
		[ -e "$ids" ] || : >>"$ids" || fail "cannot make $ids"
	done
	# A name no other run has: six random bytes, 24 characters in all.
	for _ in 1 2 3; do
		name=bytelist-sb-$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')
		case $name in
		bytelist-sb-????????????) ;;
		*) fail "cannot read /dev/urandom" ;;
		esac
		getent passwd "$name" >/dev/null && continue
		# useradd takes a free range of each file under its lock, so that
		# two runs side by side get two ranges.
		said=$(useradd --create-home --shell /bin/sh --comment "bytelist build of $$" "$name" 2>&1) || continue
		build_user_made=$name
		break
	done
	[ -n "$build_user_made" ] || fail "cannot make a user for the build: ${said-}"
	build_user=$name
	build_uid=$(id -u "$name") && build_gid=$(id -g "$name") || fail "useradd made no $name"
	# Its range, exactly one, of 65536 ids or more, overlapping no other.
	for ids in /etc/subuid /etc/subgid; do
		awk -F: -v name="$name" '
			$1 == name { n++; first = $2; count = $3 }
			{ line[NR] = $0; from[NR] = $2; size[NR] = $3; who[NR] = $1 }
			END {
				if (n != 1 || first !~ /^[0-9]+$/ || count !~ /^[0-9]+$/ || count < 65536) exit 1
				for (i = 1; i <= NR; i++) if (who[i] != name && from[i] < first + count && first < from[i] + size[i]) exit 1
			}' "$ids" || fail "useradd gave $name no range of its own in $ids"
	done
	home=$(getent passwd "$name" | cut -d: -f6)
	[ -d "$home" ] || fail "useradd made no home for $name"
	build_home=$home
	build_tmp=$home/tmp
	as_user mkdir "$build_tmp" || fail "$name cannot write its home"
}

# The user's commands run in /: the directory the caller is in (a checkout
# in a directory of mode 0700, say) may not let the user in, and every path
# they are given is absolute.
as_user() {
	if [ -z "$build_user_made" ]; then
		env TMPDIR="$build_tmp" "$@"
		return
	fi
	setpriv --reuid="$build_uid" --regid="$build_gid" --init-groups --reset-env -- env -C / TMPDIR="$build_tmp" "$@"
}

as_user_spawn() {
	if [ -z "$build_user_made" ]; then
		spawn env TMPDIR="$build_tmp" "$@"
		return
	fi
	spawn setpriv --reuid="$build_uid" --regid="$build_gid" --init-groups --reset-env -- env -C / TMPDIR="$build_tmp" "$@"
}

to_user() {
	as_user sh -c 'cat >"$1"' sh "$2" <"$1"
}

from_user() {
	as_user cat -- "$1" >"$2"
}

# The user's processes are the script's spawned groups, stopped before this
# runs; userdel refuses a user that still has one, and is tried again a
# bounded time.
build_user_remove() {
	[ -n "$build_user_made" ] || return 0
	tries=0
	while [ "$tries" -lt 10 ] && ! userdel --remove "$build_user_made" 2>/dev/null; do
		sleep 1
		tries=$((tries + 1))
	done
	if getent passwd "$build_user_made" >/dev/null; then
		echo "$prog: cannot remove the user $build_user_made" >&2
		return 1
	fi
	for ids in /etc/subuid /etc/subgid; do
		! grep -q "^$build_user_made:" "$ids" || echo "$prog: userdel left $build_user_made's range in $ids" >&2
	done
	[ ! -e "$build_home" ] || rm -rf --one-file-system -- "$build_home"
	build_user_made=
}
