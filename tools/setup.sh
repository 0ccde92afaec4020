#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need, when missing.
set -euo pipefail
PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-l10n-tools qt6-translations-l10n
  libgl-dev
  libmediainfo-dev libmediainfo0v5 mediainfo
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev ffmpeg
  libcurl4-gnutls-dev libboost-locale-dev gettext
  fonts-open-sans
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xdg-utils python3 clang-format
  desktop-file-utils appstream dpkg-dev
  xvfb xauth
  # The window hands a second start's files to the first over the session bus; its test starts a
  # bus of its own.
  dbus-daemon
  yt-dlp
  # Batches on other machines (--hosts) and their tests: GNU parallel copies files with rsync over
  # ssh; the tests start their own OpenSSH server on 127.0.0.1. The Slurm test starts a one-node
  # cluster (munge, slurmctld, slurmd) of its own.
  parallel rsync openssh-client openssh-server
  slurm-wlm munge
)
# Fuzzing (tools/fuzz/run-fuzz.sh, -DTV_BUILD_FUZZ=ON) needs clang and its sanitizer and
# libFuzzer runtimes; only asked for with --fuzz.
# The quality benchmark (bench_quality) measures the program beside HandBrakeCLI; only asked
# for with --bench. The program itself never runs it.
for arg in "$@"; do
  case "$arg" in
    --fuzz) PACKAGES+=(clang libclang-rt-14-dev) ;;
    --bench) PACKAGES+=(handbrake-cli) ;;
  esac
done
missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq || true
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
