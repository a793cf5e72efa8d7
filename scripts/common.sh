# shellcheck shell=bash
# Sourced by the scripts: what the builds need and how they run, and the chroots that
# packages are built and checked in, as Debian's build daemons build them.
sudo=""
[ "$(id -u)" = 0 ] || sudo=sudo
native=$(dpkg --print-architecture)
# No debug symbols package: the program is small, and its source at hand.
DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }noautodbgsym parallel=$(nproc)"
export DEB_BUILD_OPTIONS
# Kept between runs; each chroot is made again only once its archive has moved on.
export CHROOTS=${CHROOTS:-${XDG_CACHE_HOME:-$HOME/.cache}/stepwave}
DEBIAN_MIRROR=${DEBIAN_MIRROR:-http://deb.debian.org/debian}

apt_get() { # ARGUMENTS...: apt-get's, with fresh package lists and no questions
    $sudo apt-get update -q &&
        $sudo env DEBIAN_FRONTEND=noninteractive apt-get -y -q --no-install-recommends "$@"
}

need() { # PACKAGE...: installs those of the packages that are not installed yet
    local missing
    mapfile -t missing < <(comm -13 <(dpkg-query -W -f '${db:Status-Abbrev}${Package}\n' |
        sed -n 's/^ii *//p' | sort -u) <(printf '%s\n' "$@" | sort -u))
    ((${#missing[@]})) || return 0
    echo "installing: ${missing[*]}"
    apt_get install "${missing[@]}"
}

# architectures [all]: this machine's architecture; with all, then the table's others.
architectures() {
    echo "$native"
    [ "${1-}" != all ] ||
        sed -n 's/^machine(\([a-z0-9]*\) .*/\1/p' cmake/machines.cmake | grep -vx "$native"
}

# build_deps ARCH...: debian/control's Build-Depends, with Debian's cross toolchain for each
# architecture built on this one, or its cross compiler where Debian has no toolchain
# package for it (Debian 12's riscv64).
build_deps() {
    local arch profile="" toolchains=()
    for arch; do
        [ "$arch" != "$native" ] || continue
        profile=-Pcross
        if apt-cache show "crossbuild-essential-$arch" >/dev/null 2>&1; then
            toolchains+=("crossbuild-essential-$arch")
        else
            toolchains+=("g++-$(dpkg-architecture -a "$arch" -q DEB_HOST_GNU_TYPE 2>/dev/null)")
        fi
    done
    need dpkg-dev "${toolchains[@]}"
    dpkg-checkbuilddeps $profile 2>/dev/null || apt_get build-dep $profile ./
}

# sources RELEASE: an installed Debian's apt lines: the release, -updates and -security.
sources() {
    printf 'deb %s %s main\n' "$DEBIAN_MIRROR" "$1" "$DEBIAN_MIRROR" "$1-updates" \
        "${DEBIAN_SECURITY:-http://deb.debian.org/debian-security}" "$1-security"
}

# chroot_tarball RELEASE ARCH VARIANT: the path of an up-to-date chroot tarball of Debian
# RELEASE, with its package lists, so that it needs no update, and beside it (.libc) its
# archive's newest C library; made again only when a suite's list of ARCH's packages has
# changed. A buildd one is left uncompressed, for sbuild; piuparts takes only gzip.
chroot_tarball() {
    local tarball=$CHROOTS/$1-$2-$3.tar stamp lines
    [ "$3" = buildd ] || tarball+=.gz
    mkdir -p "$CHROOTS"
    mapfile -t lines < <(sources "$1")
    stamp=$(for line in "${lines[@]}"; do
        read -r _ url suite _ <<<"$line"
        /usr/lib/apt/apt-helper -qq -o APT::Sandbox::User="$(id -un)" download-file "$url/dists/$suite/InRelease" "$tarball.in" &&
            grep -m1 " main/binary-$2/Packages.xz$" "$tarball.in"
    done) || { echo "cannot read $1's archive" >&2; return 1; }
    if [ ! -e "$tarball" ] || [ "$stamp" != "$(cat "$tarball.stamp")" ]; then
        # shellcheck disable=SC2016 # $1 is the chroot, in the hook's own shell
        run "$tarball.log" env LIBC="$tarball.libc" mmdebstrap --variant="$3" --arch="$2" \
            --skip=cleanup/apt/lists --customize-hook='chroot "$1" apt-cache policy libc6-dev |
                sed -n "s/^ *Candidate: //p" >"$LIBC"' "$1" "$CHROOTS/new-${tarball##*/}" "${lines[@]}"
        mv "$CHROOTS/new-${tarball##*/}" "$tarball" && echo "$stamp" >"$tarball.stamp"
    fi
    echo "$tarball"
}

# sbuild_in ARCH DSC OUT: builds DSC for ARCH in Debian 13 with sbuild, as Debian's build
# daemons do, with the tests, another machine's through qemu-user on the oldest of its CPUs
# that qemu runs; for this machine's, sbuild then runs lintian, the autopkgtest and piuparts
# (emulated, installing lintian and its perl would take longer than the build). All lands in
# OUT. Fails if the executable holds an older C library than the newest there.
sbuild_in() {
    local tarball minbase="" qemu cpu="" built lines
    mkdir -p "$3"
    if [ "$1" != "$native" ]; then # mmdebstrap and sbuild run the chroot's programs through it
        need qemu-user-static binfmt-support arch-test >&2
        read -r qemu < <(cmake -DARCH="$1" -P cmake/machines.cmake)
        [ -e "/proc/sys/fs/binfmt_misc/${qemu%-static}" ] ||
            $sudo update-binfmts --enable "${qemu%-static}"
    fi
    tarball=$(chroot_tarball trixie "$1" buildd)
    if [ "$1" != "$native" ]; then
        tar -xOf "$tarball" ./usr/sbin/ldconfig >"$3/ldconfig" && chmod +x "$3/ldconfig"
        read -r qemu cpu < <(cmake -DARCH="$1" -DPROGRAM="$3/ldconfig" -P cmake/machines.cmake)
    else
        minbase=$(chroot_tarball trixie "$1" minbase)
    fi
    for file in /etc/subuid /etc/subgid; do # for unshare mode's users of the chroot
        grep -q "^$(id -un):" "$file" ||
            echo "$(id -un):100000:65536" | $sudo tee -a "$file" >/dev/null
    done
    mapfile -t lines < <(sources trixie)
    cpu=${cpu:+"QEMU_CPU => '$cpu'"}
    cat >"$3/sbuild.conf" <<EOF
\$build_environment = { $cpu };
\$lintian_opts = ['--pedantic', '--display-info', '--fail-on', 'error,warning,info,pedantic'];
\$lintian_require_success = 1;
\$run_lintian = ${minbase:+1}0;
\$run_autopkgtest = ${minbase:+1}0;
\$autopkgtest_root_args = ['env', 'PATH=$PATH'];
\$autopkgtest_opts = ['--', 'unshare', '--tarball', '$tarball'];
\$autopkgtest_require_success = 1;
\$run_piuparts = ${minbase:+1}0;
\$piuparts_root_args = [${sudo:+'sudo', '--', }'env', 'PATH=$PATH:/usr/sbin:/sbin'];
\$piuparts_opts = ['--basetgz=$minbase', '--distribution=trixie', '--no-upgrade-test',
    '--mirror=$DEBIAN_MIRROR', '--extra-repo=${lines[1]}', '--extra-repo=${lines[2]}',
    '--ignore=/var/cache/debconf/tmp.ci/'];
\$piuparts_require_success = 1;
1;
EOF
    # The .changes names the changelog's distribution.
    run "$3/$1.log" env -C "$3" SBUILD_CONFIG="$3/sbuild.conf" sbuild --chroot-mode=unshare \
        --chroot="$tarball" --dist="$(dpkg-parsechangelog -S Distribution)" --arch="$1" \
        --no-apt-update --no-apt-upgrade --no-apt-distupgrade --nolog "$2"
    built=$(dpkg-deb -f "$3"/stepwave_*_"$1".deb Built-Using)
    [ "$built" = "glibc (= $(cat "$tarball.libc"))" ] ||
        { echo "the $1 package is built using $built, not Debian 13's newest glibc" >&2; return 1; }
}

# lintian's options here: every tag fails but two that Debian 12's lintian gives wrongly: it
# predates policy 4.7, and dpkg's Static-Built-Using field.
# shellcheck disable=SC2034,SC2054 # used by the scripts that source this; commas are lintian's
lintian_options=(--pedantic --display-info --fail-on=error,warning,info,pedantic
    --suppress-tags=newer-standards-version,unknown-field)

# run LOG COMMAND...: COMMAND, its output kept in LOG and shown, on standard error, only
# if it fails; then the script stops.
run() {
    "${@:2}" >"$1" 2>&1 || { cat "$1" >&2; echo "scripts/${0##*/}: failed: ${*:2}" >&2; exit 1; }
}

# tarball DIR OUTPUT: DIR as a .tar.gz under its own name, in name order, owned by root, with
# normalised modes and SOURCE_DATE_EPOCH's time, so that the same files give the same bytes.
tarball() {
    tar -C "$(dirname "$1")" --sort=name --format=gnu --owner=0 --group=0 --numeric-owner \
        --mode=u=rwX,go=rX --mtime="@$SOURCE_DATE_EPOCH" --use-compress-program="gzip -9n" \
        -cf "$2" "$(basename "$1")"
}
