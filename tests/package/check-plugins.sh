#!/usr/bin/env bash
# The plug-in bundles from the package, unpacked into a throw-away folder,
# load and render exactly like the bundles in the build tree: same bytes out
# of the same renders, through the build tree's host tool and through the
# packaged one. Their shared objects are the built ones, only stripped.
#   check-plugins.sh PACKAGE.deb HOST-TOOL BUILD.vst3 BUILD.lv2 LV2-URI STRIP [LV2-RENDERER]
set -euo pipefail
deb=$1 host=$2 build_vst3=$3 build_lv2=$4 lv2_uri=$5 strip=$6 lv2_renderer=$7

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb --extract "$deb" "$work/root"
package_host="$work/root/usr/bin/vesperline-host"
package_vst3="$work/root/usr/lib/vst3/Vesperline.vst3"
package_lv2="$work/root/usr/lib/lv2/Vesperline.lv2"
# Nothing from the user's own plug-in folders or settings takes part.
export HOME="$work/home"
mkdir -p "$HOME"

# --- Each bundle file is the built one; shared objects stripped as installed.
same_bundle() {
    local built=$1 packaged=$2
    diff <(cd "$built" && find . -type f | sort) <(cd "$packaged" && find . -type f | sort) \
        || fail "$packaged holds other files than $built"
    while IFS= read -r file; do
        if [[ $file == *.so ]]; then
            "$strip" --remove-section=.comment --remove-section=.note --strip-unneeded \
                -o "$work/stripped.so" "$built/$file"
            cmp "$work/stripped.so" "$packaged/$file" || fail "$packaged/$file is not the built object, stripped"
        else
            cmp "$built/$file" "$packaged/$file" || fail "$packaged/$file differs from the build tree's"
        fi
    done < <(cd "$built" && find . -type f)
}
same_bundle "$build_vst3" "$package_vst3"
same_bundle "$build_lv2" "$package_lv2"

# --- VST3: what a host sees is the same, paths aside.
"$host" info "$build_vst3" | sed "s#$build_vst3#BUNDLE#g" > "$work/info-build"
"$package_host" info "$package_vst3" | sed "s#$package_vst3#BUNDLE#g" > "$work/info-package"
diff -u "$work/info-build" "$work/info-package" || fail "vesperline-host info differs between the bundles"
grep -q "Vesperline" "$work/info-package" || fail "vesperline-host info does not show the plug-in"

# --- VST3: renders, bit for bit. One case per line: the render arguments.
cases=(
    ""
    "--set reverb=on --set topValue=30 --set backColor=Staccato"
    "--block 64 --rate 44100 --set gain=-12 --set lowValue=16"
    "--block 1000 --set midValue=0 --set reverb=off"
)
for i in "${!cases[@]}"; do
    read -r -a arguments <<< "${cases[$i]}"
    "$host" render "$work/build-$i.wav" --plugin "$build_vst3" "${arguments[@]}" > /dev/null
    "$host" render "$work/package-$i.wav" --plugin "$package_vst3" "${arguments[@]}" > /dev/null
    "$package_host" render "$work/package-host-$i.wav" --plugin "$package_vst3" "${arguments[@]}" > /dev/null
    [ -s "$work/build-$i.wav" ] || fail "VST3 case $i: no output"
    cmp "$work/build-$i.wav" "$work/package-$i.wav" || fail "VST3 case $i (${cases[$i]:-defaults}): the packaged bundle renders differently"
    cmp "$work/build-$i.wav" "$work/package-host-$i.wav" || fail "VST3 case $i (${cases[$i]:-defaults}): the packaged host tool renders differently"
done
# The cases must differ from one another, or they would test one thing.
[ "$(md5sum "$work"/build-*.wav | awk '{ print $1 }' | sort -u | wc -l)" -eq ${#cases[@]} ] \
    || fail "the VST3 cases do not all render differently"

# --- LV2: found by lilv in the package's folder, described as in the build tree.
lv2_describe() {
    # lilv lists a port's types and properties in no fixed order, so the
    # lines are compared as a set, without their labels.
    LV2_PATH="$(dirname "$1")" lv2info "$lv2_uri" | sed "s#file://$1/\?#BUNDLE/#g" \
        | sed -E 's/^[[:space:]]*([A-Za-z][A-Za-z ]*:[[:space:]]+)?//' | sort
}
lv2_describe "$build_lv2" > "$work/lv2-build"
lv2_describe "$package_lv2" > "$work/lv2-package"
grep -qx "BUNDLE/libVesperline.so" "$work/lv2-package" || fail "lv2info does not find the packaged LV2 bundle's binary"
diff -u "$work/lv2-build" "$work/lv2-package" || fail "lv2info describes the packaged LV2 bundle differently"

# --- LV2: renders, bit for bit, through a lilv host.
lv2_cases=(
    ""
    "--set reverb=1 --set topValue=30 --set gain=-12"
    "--block 64 --set lowValue=16"
)
for i in "${!lv2_cases[@]}"; do
    read -r -a arguments <<< "${lv2_cases[$i]}"
    "$lv2_renderer" render "$work/lv2-build-$i.wav" --bundle "$build_lv2" "${arguments[@]}" > /dev/null
    "$lv2_renderer" render "$work/lv2-package-$i.wav" --bundle "$package_lv2" "${arguments[@]}" > /dev/null
    [ -s "$work/lv2-build-$i.wav" ] || fail "LV2 case $i: no output"
    cmp "$work/lv2-build-$i.wav" "$work/lv2-package-$i.wav" || fail "LV2 case $i (${lv2_cases[$i]:-defaults}): the packaged bundle renders differently"
done
[ "$(md5sum "$work"/lv2-build-*.wav | awk '{ print $1 }' | sort -u | wc -l)" -eq ${#lv2_cases[@]} ] \
    || fail "the LV2 cases do not all render differently"

if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "packaged plug-ins render exactly like the build tree's (${#cases[@]} VST3 cases, ${#lv2_cases[@]} LV2 cases)"
