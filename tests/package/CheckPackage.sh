#!/usr/bin/env bash
# Builds the Debian packages with CPack and checks them as a distribution would: their fields and
# dependencies (the command-line tool's without Qt, OpenGL or X), that every file lands in its
# package where Debian expects it, that what they install runs, passes the desktop's validators
# and renders as manual pages without warnings, that the binaries are hardened, and lintian's
# verdict when lintian is installed (an error or a warning fails).
# Usage: CheckPackage.sh BUILD_DIR WORK_DIR VERSION [--gui] [--python=DIR] [--hardened]
#        --gui: the window programs are built; --python=DIR: so is the Python module, for DIR
#        under /usr; --hardened: the build has the hardening flags
set -euo pipefail

build="$1"
work="$2"
version="$3"
shift 3
gui=false
python_dir=""
hardened=false
while (($#)); do
  case "$1" in
    --gui) gui=true ;;
    --python=*) python_dir="${1#--python=}" ;;
    --hardened) hardened=true ;;
    "") ;;  # an option the build left out
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
  shift
done
rm -rf "$work"
mkdir -p "$work"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# What each package holds (patterns, each matching at least one file, every file matching one)
# and the packages it must depend on.
declare -A holds needs
image_libraries="libc6 libstdc++6 libspng0 libjpeg62-turbo libtiff6 libwebp7 libwebpmux3 libwebpdemux2 zlib1g"
packages=(impulse)
holds[impulse]="usr/bin/impulse usr/share/man/man1/impulse.1.gz"
needs[impulse]="$image_libraries"
if $gui; then
  packages+=(impulse-restoration)
  needs[impulse-restoration]="libc6 libstdc++6 libqt6widgets6 libqt6gui6 libopengl0 qt6-qpa-plugins"
  for program in quelmar mottlix; do
    id="io.github.impulse_restoration.$program"
    holds[impulse-restoration]+=" usr/bin/$program usr/share/man/man1/$program.1.gz"
    holds[impulse-restoration]+=" usr/share/applications/$id.desktop usr/share/metainfo/$id.metainfo.xml"
    for size in 16 32 48 64 128 256; do
      holds[impulse-restoration]+=" usr/share/icons/hicolor/${size}x${size}/apps/$program.png"
    done
  done
fi
if [[ -n "$python_dir" ]]; then
  packages+=(python3-impulse-restoration)
  needs[python3-impulse-restoration]="python3 python3-numpy $image_libraries"
  # The files the module needs, and any other of its Python files.
  for file in __init__.py _core.pyi py.typed sweep.py dask.py "_core.cpython-[0-9]*-*.so" "*.py"; do
    holds[python3-impulse-restoration]+=" usr/$python_dir/impulse_restoration/$file"
  done
fi
for package in "${packages[@]}"; do
  holds[$package]+=" usr/share/doc/$package/copyright usr/share/doc/$package/changelog.gz"
done

# Fields beyond the name, the version and the architecture: package|field|value.
split_from="impulse-restoration (<< 1.1.0)"
fields=(
  "impulse|Section|graphics"
  "impulse|Breaks|$split_from"
  "impulse|Replaces|$split_from"
  "impulse-restoration|Section|graphics"
  "impulse-restoration|Recommends|impulse"
  "python3-impulse-restoration|Section|python"
  "python3-impulse-restoration|Recommends|python3-matplotlib, python3-dask, python3-distributed"
  "python3-impulse-restoration|Breaks|$split_from"
  "python3-impulse-restoration|Replaces|$split_from"
)
# Libraries a package that opens no window must not pull in.
windowing='^(libqt6|qt6-|libgl|libopengl|libglx|libegl|libx11|libxcb)'

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log"
  exit 1
}
arch="$(dpkg --print-architecture)"
built=$(cd "$work" && ls -- *.deb)
wanted=$(for package in "${packages[@]}"; do echo "${package}_${version}_$arch.deb"; done | sort)
[[ "$built" == "$wanted" ]] || { echo "FAIL: expected the packages"$'\n'"$wanted"$'\n'"got"$'\n'"$built"; exit 1; }

lintian_found=false
command -v lintian >/dev/null && lintian_found=true
$lintian_found || echo "lintian is not installed: not run"

field() { dpkg-deb --field "$deb" "$1"; }
for package in "${packages[@]}"; do
  deb="$work/${package}_${version}_$arch.deb"
  echo "== $(basename "$deb")"
  read -r -a patterns <<<"${holds[$package]}"  # read, so that no pattern is expanded here
  [[ "$(field Package)" == "$package" ]] || fail "$package: Package is '$(field Package)'"
  [[ "$(field Version)" == "$version" ]] || fail "$package: Version is '$(field Version)', not $version"
  [[ "$(field Architecture)" == "$arch" ]] || fail "$package: Architecture is '$(field Architecture)'"
  for row in "${fields[@]}"; do
    IFS='|' read -r name key value <<<"$row"
    [[ "$name" == "$package" ]] || continue
    [[ "$(field "$key")" == "$value" ]] || fail "$package: $key is '$(field "$key")', not '$value'"
  done

  depends="$(field Depends)"
  echo "Depends: $depends"
  tr ',' '\n' <<<"${depends//|/,}" | sed 's/^ *//; s/[ (:].*//' >"$work/$package.depends"
  for needed in ${needs[$package]}; do
    grep -qxF "$needed" "$work/$package.depends" || fail "$package: Depends lacks $needed"
  done
  if [[ "$package" != impulse-restoration ]]; then
    unwanted=$(grep -E "$windowing" "$work/$package.depends" | tr '\n' ' ' || true)
    [[ -z "$unwanted" ]] || fail "$package depends on windowing libraries: $unwanted"
  fi

  # Every entry of the data archive: nothing outside /usr, everything root's; every file expected.
  dpkg-deb --contents "$deb" >"$work/$package.contents"
  : >"$work/$package.paths"
  while read -r mode owner _ _ _ path _; do
    path="${path#./}"
    path="${path%/}"
    [[ -z "$path" ]] && continue
    [[ "$owner" == root/root ]] || fail "$package: $path is owned by $owner"
    [[ "$path" == usr || "$path" == usr/* ]] || fail "$package: $path is outside /usr"
    [[ "$mode" == d* ]] || echo "$path" >>"$work/$package.paths"
  done <"$work/$package.contents"
  for pattern in "${patterns[@]}"; do
    found=false
    while read -r path; do
      # shellcheck disable=SC2053 # the pattern is meant to match
      [[ "$path" == $pattern ]] && found=true
    done <"$work/$package.paths"
    $found || fail "$package: missing $pattern"
  done
  while read -r path; do
    known=false
    for pattern in "${patterns[@]}"; do
      # shellcheck disable=SC2053
      [[ "$path" == $pattern ]] && known=true
    done
    $known || fail "$package: holds $path, which does not belong there"
  done <"$work/$package.paths"

  root="$work/root-$package"
  dpkg-deb --extract "$deb" "$root"
  doc="$root/usr/share/doc/$package"
  grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' "$doc/copyright" ||
    fail "$package: copyright is not in Debian's format"
  gzip -dc "$doc/changelog.gz" >"$work/$package.changelog"
  [[ "$(dpkg-parsechangelog -l "$work/$package.changelog" -S Version)" == "$version" ]] ||
    fail "$package: the changelog's newest entry is not version $version"

  # The binaries: every library found, and hardened as Debian builds its own.
  while read -r binary; do
    name="${binary#"$root"/}"
    if [[ "$name" == usr/bin/* ]]; then
      [[ -x "$binary" ]] || fail "$name is not executable"
    fi
    missing=$(ldd "$binary" | grep 'not found' || true)
    [[ -z "$missing" ]] || fail "$name lacks libraries: $missing"
    $hardened || continue
    dynamic=$(readelf -dW "$binary")
    grep -Eq '\(BIND_NOW\)|\(FLAGS\).*BIND_NOW|\(FLAGS_1\).* NOW' <<<"$dynamic" || fail "$name is not bound at start (BIND_NOW)"
    segments=$(readelf -lW "$binary")
    grep -q GNU_RELRO <<<"$segments" || fail "$name has no read-only relocations (RELRO)"
    if [[ "$name" == usr/bin/* ]]; then
      grep -Eq '\(FLAGS_1\).* PIE' <<<"$dynamic" || fail "$name is not a position-independent executable"
    fi
    symbols=$(readelf --dyn-syms -W "$binary")
    grep -Eq ' __[a-z0-9_]+_chk(@|$)' <<<"$symbols" || fail "$name calls no fortified function"
    grep -q ' __stack_chk_fail' <<<"$symbols" || fail "$name has no stack protector"
  done < <(find "$root" -type f \( -path '*/usr/bin/*' -o -name '*.so' \))

  if $lintian_found; then
    verdict=0
    report=$(lintian --fail-on error,warning --display-info --pedantic --tag-display-limit 0 "$deb" 2>&1) || verdict=$?
    grep -v '^running with root privileges' <<<"$report" || true
    ((verdict == 0)) || fail "$package: lintian reports errors or warnings"
  fi
done

# Every file in one package only, or dpkg refuses to install them side by side.
shared=$(cat "$work"/*.paths | sort | uniq -d)
[[ -z "$shared" ]] || fail "in more than one package: $shared"

# What the packages install, checked where it lands.
root="$work/root-impulse"
[[ "$("$root/usr/bin/impulse" --version)" == "impulse $version" ]] || fail "impulse --version"
if [[ -n "$python_dir" ]]; then
  root="$work/root-python3-impulse-restoration"
  imported=$(cd "$work" && PYTHONPATH="$root/usr/$python_dir" /usr/bin/python3 -c \
    'import impulse_restoration as ir, numpy; print(ir.__version__, ir.filter(numpy.zeros((3, 3), numpy.uint8)).sum())') ||
    fail "the Python module does not import"
  [[ "$imported" == "$version 0" ]] || fail "the Python module says '$imported'"
fi
if $gui; then
  root="$work/root-impulse-restoration"
  for entry in "$root"/usr/share/applications/*.desktop; do
    desktop-file-validate "$entry" || fail "desktop-file-validate $(basename "$entry")"
  done
  for metainfo in "$root"/usr/share/metainfo/*.xml; do
    appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate $(basename "$metainfo")"
  done
  # The metainfo, desktop entries and icons together, as a software centre reads them.
  appstreamcli validate-tree --no-net "$root" || fail "appstreamcli validate-tree"
fi
for page in "$work"/root-*/usr/share/man/man1/*.1.gz; do
  warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >"$work/page.txt")
  [[ -z "$warnings" ]] || fail "$(basename "$page") renders with warnings: $warnings"
  name=$(basename "$page" .1.gz)
  for section in NAME SYNOPSIS DESCRIPTION "SEE ALSO"; do
    grep -qx "$section" "$work/page.txt" || fail "$(basename "$page") has no $section section"
  done
  grep -Eq "^ *$name +- " "$work/page.txt" || fail "$(basename "$page") does not name $name"
done

if ((failures)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "package checks passed"
