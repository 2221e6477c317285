# Sourced by the install scripts: the one way the project installs Debian
# packages when they are missing.

# True when the Debian package `$1` is installed.
have_package() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

# apt_install WHO PACKAGE...: installs the packages as root, after one
# `apt-get update`; a package named with :i386 first enables that
# architecture. Says what it does as WHO; returns 1 when not root or when
# apt-get fails.
apt_install() {
    local who=$1
    shift
    echo "$who: installing $*"
    if [ "$(id -u)" -ne 0 ]; then
        echo "$who: not root, cannot install $*" >&2
        return 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    case " $* " in
        *:i386\ *)
            dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386 || return 1 ;;
    esac
    apt-get update -q || return 1
    apt-get install -y -q --no-install-recommends "$@" || return 1
}
