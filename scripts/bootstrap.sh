#!/usr/bin/env bash
# Installs every Debian 12 package that the build, the tests and the application need.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

packages=(
    build-essential cmake pkg-config git
    valgrind
    juce-modules-source
    libasound2-dev libjack-jackd2-dev jackd2
    libfreetype-dev libfontconfig1-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev
    libcurl4-openssl-dev
    libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth xdotool
    xdg-utils
    clang-format
)

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
    [ "$status" = "installed" ] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "bootstrap: installing ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive

# A fresh machine runs its unattended upgrades at first boot and holds the package
# manager's locks meanwhile: wait for them, up to a bound, instead of failing at once.
lock_wait_seconds="${BOOTSTRAP_LOCK_WAIT_SECONDS:-900}"
lock_retry_seconds=5

apt_get() {
    local deadline=$((SECONDS + lock_wait_seconds)) log status
    log="$(mktemp)"
    while :; do
        local remaining=$((deadline - SECONDS))
        [ "$remaining" -gt 0 ] || remaining=1
        set +e
        "${sudo_cmd[@]}" apt-get -o "DPkg::Lock::Timeout=$remaining" "$@" 2>&1 | tee "$log"
        status=${PIPESTATUS[0]}
        set -e
        if [ "$status" -eq 0 ] || ! grep -qiE "could not get lock|unable to lock|unable to acquire the dpkg frontend lock" "$log"; then
            rm -f "$log"
            return "$status"
        fi
        if [ "$SECONDS" -ge "$deadline" ]; then
            echo "bootstrap: the package manager is still busy after ${lock_wait_seconds} s (another apt or dpkg holds its lock); try again when it is done" >&2
            rm -f "$log"
            return "$status"
        fi
        echo "bootstrap: the package manager is busy (another apt or dpkg, such as the unattended upgrades at first boot); waiting for its lock, at most $((deadline - SECONDS)) s more" >&2
        sleep "$lock_retry_seconds"
    done
}

apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"
