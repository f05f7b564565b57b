# CI's gates, and what each needs. .ci/run installs what they all need,
# then runs this in the checkout with make -j -k -O: a gate starts as soon
# as the gates it needs have passed, and when one fails every gate that does
# not need it still runs.
#
# A gate is a rule, its name added to the list of gates:
#
#   gates += NAME
#   NAME: NEEDS ; $(gate) SHOW [OPTION...] COMMAND...
#
# NEEDS are the gates whose output it reads. SHOW is what a pass prints
# below the gate's name and time: ctest (ctest's count, and the rows it
# skipped), last (the last line the command printed), or a text of its own.
# The options (.ci/gate) are for what gates share without one making it for
# the other: --lock=FILE, a lock held alone, --shared=FILE, one held with
# other readers (a build directory, which configure and build rewrite: the
# lock $(call tree,PRESET)); --build, one of the slots of the gates that
# build here, bounded for the machine's memory, and with --first before
# the gates without it; --clone, a clone of the checkout of the gate's own,
# given as the command's last argument. The roots the scripts make are
# bounded by their own slots (tools/lib.sh's hold_slot). The order of the list is the order in which make starts the
# gates that are ready together, and the count of .ci/run --gate N.
#
# Paths here are relative to the checkout: its own path may hold a blank.
MAKEFLAGS += -r
.SUFFIXES:

# answer COMMAND: what COMMAND prints; make stops if it fails, rather than
# leave out gates.
answer = $(shell $1)$(if $(filter 0,$(.SHELLSTATUS)),,$(error cannot tell: $1 failed))
targets := $(call answer,tools/targets presets)
native := $(call answer,dpkg --print-architecture)
foreign := $(call answer,tools/targets architectures)
# The presets whose packages this machine's release builds.
built := $(call answer,tools/targets release-presets)
releases := $(call answer,tools/targets releases)
here := $(call answer,sed -n 's/^VERSION_CODENAME=//p' /etc/os-release)
others := $(filter-out $(here),$(releases))
# preset_of DEB: the preset of that Debian architecture; own, this
# machine's.
$(foreach p,$(targets),$(eval deb.$p := $(call answer,tools/targets get $p deb)))
preset_of = $(firstword $(foreach p,$(targets),$(if $(filter $1,$(deb.$p)),$p)))
own := $(call preset_of,$(native))
# Every release's guests: each boots here.
guests := $(foreach r,$(releases),$(call answer,tools/targets guests $r))
# Of each other release: its architectures foreign here, and the presets
# whose packages it builds (tools/targets built-in).
$(foreach r,$(others),$(eval foreign.$r := $(call answer,tools/targets architectures $r)))
foreign.$(here) := $(foreign)
$(foreach r,$(others),$(eval theirs.$r := $(call answer,tools/targets release-presets $r)))
elsewhere := $(foreach r,$(others),$(theirs.$r))
$(foreach p,$(elsewhere),$(eval deb.$p := $(call answer,tools/targets get $p deb)))

gate = .ci/gate $@ '$(strip $^ $|)'
# The directory a preset builds in, locked by each gate that builds there
# (tools/guest takes the same lock for its own build of a target).
tree = build/$1.lock

# Each other release's documents' blocks as root in a fresh root of it, every
# target's workflow among them, then packaging/check of each (the guests'
# blocks left to the guests' gates); and beside it, in a fresh root of its
# own, sbuild's native and cross builds of the Debian package, with the
# blocks they build on.
sbuild_blocks := debian-build,debian-cross-build
define fresh
gates += fresh.$1 fresh.$1.sbuild
fresh.$1: ; $$(gate) last tests/fresh-debian --root-only --skip=guest-packages,guest,$(sbuild_blocks) --check $1
fresh.$1.sbuild: ; $$(gate) last tests/fresh-debian --root-only --only=source,quick-start,packages-prerequisites,source-package,$(sbuild_blocks) $1
endef
$(foreach r,$(others),$(eval $(call fresh,$r)))

# The part of the release each other release builds, in a root of it:
# reprotest, and rpmbuild of each of its presets.
define of_release
gates += reprotest.$1
reprotest.$1: ; $$(gate) last packaging/reproducible $1
endef
$(foreach r,$(others),$(if $(theirs.$r),$(eval $(call of_release,$r))))
define rpmbuild_elsewhere
gates += rpmbuild.$1
rpmbuild.$1: ; $$(gate) last packaging/rpm-rebuild $1
endef
$(foreach p,$(elsewhere),$(eval $(call rpmbuild_elsewhere,$p)))

# Every build and its tests, each in a build directory of its own; of each
# target, the manual page and its packages (installed nowhere here: that
# is autopkgtest's and piuparts') from that build; and for those this
# release builds, a packager's rpmbuild -ba and --rebuild of its .src.rpm,
# with the suite in %check.
define target
gates += tests.$1 check.$1
tests.$1: ; $$(gate) ctest --build --first --lock=$$(call tree,$1) cmake --workflow --preset $1
check.$1: tests.$1 ; $$(gate) last --lock=$$(call tree,$1) .ci/noexec-tmp packaging/check $1
endef
$(foreach p,$(targets),$(eval $(call target,$p)))
define rpmbuild
gates += rpmbuild.$1
rpmbuild.$1: tests.$1 ; $$(gate) last --build --lock=$$(call tree,$1) packaging/rpm-rebuild $1
endef
$(foreach p,$(built),$(eval $(call rpmbuild,$p)))

gates += tests.asan tests.clang tests.glibc lint table source-package
tests.asan: ; $(gate) ctest --build cmake --workflow --preset asan
tests.clang: ; $(gate) ctest --build cmake --workflow --preset clang
tests.glibc: ; $(gate) ctest --build cmake --workflow --preset glibc
# clang-tidy and cppcheck on every source as it compiles, and the layout
# clang-format gives it.
lint: ; $(gate) 'lint: clang-tidy, cppcheck and clang-format find nothing' --build cmake --workflow --preset lint
# What is made of the table of targets is what it makes.
table: ; $(gate) "made of the table: CMakePresets.json, debian/control's Architecture and doc/architectures.md's table are the tables'" \
	tools/targets write-presets --check
# The Debian source package, as dpkg-source -b makes it, in
# build/source-package.
source-package: ; $(gate) last packaging/source-package

# Every target's suite on its own kernel, under qemu-system: the programs
# of the target's build here, which tools/guest makes again (nothing to do,
# under the lock of the build directory) beside the suite for the target;
# another release's target built in a root of it.
define guest
gates += guest.$1
guest.$1: $(addprefix tests.,$(filter $(built),$(call preset_of,$(call answer,tools/targets guest $1 deb)))) ; $$(gate) last tools/guest $1
endef
$(foreach g,$(guests),$(eval $(call guest,$g)))

# The source package built as Debian's buildds build it: by sbuild, in
# unshare mode, by an ordinary user (packaging/sbuild): for each release,
# every architecture it carries (natively, or cross with the tests under
# the emulator), with the project's flags, which is what the release ships;
# natively, with dpkg-buildflags' defaults, as the distribution's buildds
# build it; and on this release, natively, as a binNMU. The native builds
# run that release's lintian.
# Each build runs a quarter as many jobs as there are cores: roots take a
# slot for every two cores, and each build's compilers are in memory at
# once.
# The builds other gates wait for, the release's .debs and those that
# autopkgtest and piuparts install, take the root slots before the others
# (tools/lib.sh's hold_slot, BYTELIST_SLOT_FIRST).
root_jobs := $(shell n=$$(nproc); echo $$(( n / 4 > 0 ? n / 4 : 1 )))
project_debs := $(foreach p,$(built),sbuild.$(here).$(deb.$p).project) \
	$(foreach r,$(others),$(foreach p,$(theirs.$r),sbuild.$r.$(deb.$p).project))
first := $(project_debs) $(foreach r,$(releases),sbuild.$r.$(native).project)
define sbuild
gates += sbuild.$1.$2.$3
sbuild.$1.$2.$3: source-package ; $$(gate) last env CMAKE_BUILD_PARALLEL_LEVEL=$(root_jobs) \
	$(if $(filter sbuild.$1.$2.$3,$(first)),BYTELIST_SLOT_FIRST=1) packaging/sbuild $1 $2 $3
endef
$(foreach r,$(releases),$(foreach a,$(native) $(foreign.$r),$(eval $(call sbuild,$r,$a,project))))
$(foreach r,$(releases),$(eval $(call sbuild,$r,$(native),dpkg)))
$(eval $(call sbuild,$(here),$(native),binnmu))

# Each release's .deb, as sbuild made it, installed and tested by
# autopkgtest's unshare server in a root of that release, and the oldest
# release's in every other release's root too; and installed and purged by
# piuparts, leaving nothing.
define autopkgtest
gates += autopkgtest.$1.$2
autopkgtest.$1.$2: sbuild.$1.$(native).project ; $$(gate) last packaging/autopkgtest $1 $2
endef
$(foreach r,$(releases),$(eval $(call autopkgtest,$r,$r)))
$(foreach r,$(others),$(eval $(call autopkgtest,$(firstword $(releases)),$r)))
define piuparts
gates += piuparts.$1
piuparts.$1: sbuild.$1.$(native).project ; $$(gate) last packaging/piuparts $1
endef
$(foreach r,$(releases),$(eval $(call piuparts,$r)))

# The release suite once as root without a single capability, as a
# container with its capabilities dropped runs it: a row that takes a right
# away first asks the kernel whether it is there.
gates += without-capabilities
without-capabilities: tests.release ; $(gate) ctest --lock=$(call tree,release) \
	setpriv --bounding-set=-all --inh-caps=-all --ambient-caps=-all ctest --test-dir build/release --output-on-failure

# The whole release, in a clone given to another user as packaging/release
# makes it, with the sbuild gates' .debs of the source package (a row of
# tests/script-faults: it leaves nothing behind, and changes no file's owner).
gates += release
release: $(project_debs) ; $(gate) 'release: packaging/release whole, with the .debs of the sbuild gates, in a clone of its own' \
	--build env BYTELIST_SLOT_FIRST=1 tests/script-faults --rows=packaging/release

# A release signed with a key made for the run, checked by
# packaging/verify-release, and refused with a byte changed.
gates += signed-release
signed-release: ; $(gate) last --build tests/release-signing

gates += reprotest bench-counts as-user without-dpkg-query script-faults
# This release's part of the release made twice by reprotest, varied.
reprotest: ; $(gate) last --build packaging/reproducible
# The benchmark's counts, the same on every run: one more system call at
# start-up, or stdout at its default buffer, passes the suite but not these.
# It builds in the release build directory.
bench-counts: ; $(gate) last --lock=$(call tree,release) bench/counts
# No test may pass only because CI is root, or because a path holds no
# blank, pattern character, quote or substitution, or because /tmp allows
# programs: the release build, its packages and their check, once, by an
# ordinary user of the run's own, from a copy at such a path, /tmp noexec.
as-user: ; $(gate) ctest --build .ci/noexec-tmp tests/as-user
# The release build as a system without dpkg would make it.
without-dpkg-query: ; $(gate) last --build tests/without-dpkg-query
# Interrupted, each script stops what it started and removes what it made;
# given a failing tool or setting, a check fails; no script signals a
# process it did not start. Its rows check what a script leaves in the build
# tree, which every other gate writes in: so they run in a clone of the
# checkout's commit, which each gate of its rows makes: the guest's rows
# (most of its time) beside the others, and the release's in its own gate.
# Last in the list: its rows build several targets over, which beside the
# roots' builds at the start is more than the memory holds.
gates += script-faults.guest
script-faults: ; $(gate) last --build tests/script-faults --except='tools/guest|packaging/release'
script-faults.guest: ; $(gate) last --build tests/script-faults --rows=tools/guest

.PHONY: all list $(gates)
all: $(gates)
# The gates in order, one a line: .ci/run counts them.
list: ; @printf '%s\n' $(gates)
.DEFAULT_GOAL := all
