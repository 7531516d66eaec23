#!/usr/bin/env bash
# Builds the Debian package from a built tree, unpacks it and checks what it
# holds, runs lintian on it, runs the unpacked binaries, and checks that
# `cmake --install` installs the same files.
# Usage: tests/package/package-test.sh BUILD_DIR SOURCE_DIR DEB_FILE_NAME VERSION [VSIX]
# (VSIX: the VS Code extension the build installs, when it was given one)
set -euo pipefail
build=$1 src=$2 deb_name=$3 version=$4 vsix=${5:-}
binaries=(pellith pellith-run pellith-check pellith-trace pellith-lsp)
man_pages=(pellith.1 pellith-run.1 pellith-check.1 pellith-trace.1 pellith-lsp.1)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

cpack --config "$build/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; exit 1; }
deb=$work/cpack/$deb_name
[ -f "$deb" ] || { fail "no $deb_name"; ls "$work/cpack"; exit 1; }
root=$work/root
dpkg-deb -x "$deb" "$root"
doc=$root/usr/share/doc/pellith

# The control fields a user and apt see.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = pellith ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ "$(field Section)" = interpreters ] || fail "Section: $(field Section)"
[ "$(field Priority)" = optional ] || fail "Priority: $(field Priority)"
[[ "$(field Depends)" == *libc6* ]] || fail "Depends, from dpkg-shlibdeps, lacks libc6: $(field Depends)"
[ "$(field Description | wc -l)" -ge 3 ] || fail "no long description"

for binary in "${binaries[@]}"; do
    file=$root/usr/bin/$binary
    [ -x "$file" ] || { fail "no executable usr/bin/$binary"; continue; }
    readelf -S "$file" | grep -q '\.symtab' && fail "usr/bin/$binary is not stripped"
done
for page in "${man_pages[@]}"; do
    file=$root/usr/share/man/man1/$page.gz
    zcat "$file" 2>/dev/null | cmp -s - "$src/docs/$page" || fail "usr/share/man/man1/$page.gz is not docs/$page"
done
cmp -s "$doc/language.md" "$src/docs/language.md" || fail "language.md differs from docs/language.md"

# The editors' files: Vim's add-on and its registry entry, the same files in
# pellith's own runtime folder for Neovim, the Neovim snippet, the extension.
for tree in vim/addons pellith/vim; do
    for file in ftdetect/pellith.vim syntax/pellith.vim; do
        cmp -s "$root/usr/share/$tree/$file" "$src/editors/vim/$file" || fail "usr/share/$tree/$file is not editors/vim/$file"
    done
done
cmp -s "$root/usr/share/vim/registry/pellith.yaml" "$src/editors/vim/pellith.yaml" ||
    fail "usr/share/vim/registry/pellith.yaml is not editors/vim/pellith.yaml"
cmp -s "$root/usr/share/pellith/pellith.lua" "$src/editors/nvim/pellith.lua" ||
    fail "usr/share/pellith/pellith.lua is not editors/nvim/pellith.lua"
if [ -n "$vsix" ]; then
    cmp -s "$root/usr/share/pellith/pellith.vsix" "$vsix" || fail "usr/share/pellith/pellith.vsix is not $vsix"
    listing=$(unzip -Z1 "$root/usr/share/pellith/pellith.vsix")
    for file in extension/package.json extension/syntaxes/pellith.tmLanguage.json \
        extension/node_modules/vscode-languageclient/package.json; do
        grep -qx "$file" <<<"$listing" || fail "the extension lacks $file"
    done
fi
for example in "$src"/examples/*.pel "$src"/examples/*.in; do
    cmp -s "$doc/examples/${example##*/}" "$example" || fail "examples/${example##*/} differs or is missing"
done
head -n 1 "$doc/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
    fail "copyright is not in the machine-readable format"
changelog_version=$(zcat "$doc/changelog.gz" | dpkg-parsechangelog -l - -S Version)
[ "$changelog_version" = "$version" ] ||
    fail "the changelog's latest entry is $changelog_version, the package $version: add an entry"

if ! lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1; then
    fail "lintian:"
    grep -v 'running with root privileges' "$work/lintian.log"
fi

# The unpacked binaries run from the installed examples folder.
(cd "$doc/examples" && printf 'hello.pel\n' | timeout 20 "$root/usr/bin/pellith") | cmp -s - "$src/examples/hello.out" ||
    fail "the unpacked pellith did not write hello.out for hello.pel"
(cd "$doc/examples" && { printf 'guess.pel\n'; cat guess.in; } | timeout 20 "$root/usr/bin/pellith") |
    cmp -s - "$src/examples/guess.out" || fail "the unpacked pellith did not write guess.out for guess.pel"
(cd "$doc/examples" && timeout 20 "$root/usr/bin/pellith-run" guess.pel <guess.in) |
    cmp -s - <(tail -c +3 "$src/examples/guess.out" | head -c -28) ||
    fail "the unpacked pellith-run did not write guess.out without the dialogue for guess.pel"
(cd "$doc/examples" && "$root/usr/bin/pellith-check" *.pel && "$root/usr/bin/pellith-trace" hello.pel </dev/null 2>/dev/null) |
    cmp -s - <(printf 'Hello, World!\r\n') || fail "the unpacked pellith-check or pellith-trace failed on the examples"

"$root/usr/bin/pellith-lsp" --version | grep -qx "pellith-lsp $version" || fail "the unpacked pellith-lsp --version"

# cmake --install puts the same files in the same places.
cmake --install "$build" --prefix "$work/installed/usr" >/dev/null
diff <(cd "$root" && find . -type f | sort) <(cd "$work/installed" && find . -type f | sort) ||
    fail "cmake --install (right) and the package (left) hold different files"

exit $failed
