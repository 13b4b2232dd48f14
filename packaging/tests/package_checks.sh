#!/bin/sh
# Checks of the package the fixture made:
#   package_checks.sh CHECK PACKAGE_FOLDER PREFIX VERSION
#   package_checks.sh Control PACKAGE_FOLDER PROGRAM
#   package_checks.sh Deployment PACKAGE_FOLDER PACKAGE_SCRIPT DEPLOYMENT_FILE
set -u

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

check=$1 folder=$2
deb=$(ls "$folder"/tavrin_*.deb 2>/dev/null | head -n 1)
case $check in Control | Deployment) ;; *) [ -f "$deb" ] || fail "no package in $folder" ;; esac

# The package's files under a scratch root of this check's own.
extracted() {
    root=$(mktemp -d "$folder/root.XXXXXX")
    trap 'rm -rf "$root"' EXIT
    dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x $deb"
}

elf_files() {
    find "$1" -type f -exec file -N --mime-type {} + |
        sed -n -E 's#^(.*): application/x-(pie-executable|sharedlib|executable)$#\1#p'
}

# Prints "FILE LIBRARY" for each library each of the FILES loads ("not-found:NAME" when none is
# found). ldd starts the loader over every library a sanitized file loads: each file is read once.
loaded_libraries() {
    for file in "$@"; do
        env -u LD_LIBRARY_PATH -u LD_PRELOAD ldd "$file" |
            awk -v file="$file" '$2 == "=>" { print file, ($3 == "not" ? "not-found:" $1 : $3) }
                                 $1 ~ /^\// { print file, $1 }'
    done
}

# Reads the pairs loaded_libraries printed; prints each library that neither lies under INSIDE nor
# belongs to an installed package, and each one not found; fails when there is any. dpkg is asked
# once for all of them, and one awk matches every pair against its answer.
check_libraries() {
    # Not "root": the scratch root's EXIT trap reads that name.
    inside=$1
    pairs=$(cat)
    # Merged /usr: dpkg knows each file by the path its package ships it under.
    owned=$(printf '%s\n' "$pairs" | awk '{ print $2 }' | grep '^/' | grep -v "^$inside/" | sort -u |
            while read -r library; do printf '%s\n' "$library" "/usr$library" "${library#/usr}"; done |
            xargs -r dpkg -S 2>/dev/null | sed -n 's|^.*: \(/.*\)$|\1|p')
    printf '%s\n' "$pairs" | awk -v inside="$inside/" -v owned="$owned" '
        BEGIN { n = split(owned, list, "\n"); for (i = 1; i <= n; i++) known[list[i]] = 1 }
        NF < 2 { next }
        { file = $1; library = $2; bare = library; sub(/^\/usr/, "", bare) }
        library ~ /^not-found:/ { sub(/^not-found:/, "", library); print file ": " library " not found"; bad = 1; next }
        substr(library, 1, length(inside)) == inside { next }
        !(library in known || ("/usr" library) in known || bare in known) {
            print file " loads " library ", which no package owns"; bad = 1 }
        END { exit bad }'
}

case $check in
OwnersAndModes)
    listing=$(dpkg-deb --fsys-tarfile "$deb" | tar -tv --numeric-owner) || fail "cannot list $deb"
    echo "$listing" | awk -v prefix="${3#/}" '
        { mode = $1; owner = $2; path = $6; sub(/^\.\//, "", path); sub(/\/$/, "", path) }
        owner != "0/0" { print "owner " owner ": " path; bad = 1 }
        mode ~ /^l/ { next }
        mode ~ /[sStT]/ || substr(mode, 6, 1) == "w" || substr(mode, 9, 1) == "w" { print "mode " mode ": " path; bad = 1 }
        mode ~ /^d/ && mode != "drwxr-xr-x" { print "folder " mode ": " path; bad = 1 }
        mode ~ /^-/ {
            program = path ~ ("^" prefix "/(bin/[^/]+|libexec/tavrin/tavrin-helper)$")
            if (program && mode != "-rwxr-xr-x" || !program && mode != "-rw-r--r--") { print "file " mode ": " path; bad = 1 }
        }
        path ~ /^(usr\/local|etc|lib\/systemd|usr\/lib\/systemd|var|home)(\/|$)/ { print "outside its place: " path; bad = 1 }
        END { exit bad }' || fail "owners or modes above"
    ;;
SearchPaths)
    extracted
    prefix=$root$3 bad=0
    [ -x "$prefix/bin/startel" ] && [ -x "$prefix/libexec/tavrin/tavrin-helper" ] || fail "programs missing"
    for file in $(elf_files "$root"); do
        paths=$(readelf -d "$file" | sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]$/\1 \2/p')
        case $file in
        "$prefix"/libexec/tavrin/tavrin-helper | "$prefix"/bin/tavrin) expected= ;;
        "$prefix"/bin/*) expected='RUNPATH $ORIGIN/../lib/tavrin' ;;
        "$prefix"/lib/tavrin/*) expected='RUNPATH $ORIGIN' ;;
        *) echo "unexpected program or library: $file"; bad=1; continue ;;
        esac
        [ "$paths" = "$expected" ] || { echo "$file: '$paths', not '$expected'"; bad=1; }
    done
    [ $bad = 0 ] || fail "search paths above"
    ;;
Libraries)
    extracted
    prefix=$root$3 bad=0
    # shellcheck disable=SC2046
    pairs=$(loaded_libraries $(elf_files "$root"))
    printf '%s\n' "$pairs" | check_libraries "$root" || bad=1
    # The self-contained helper and client load only packaged system libraries; lib/tavrin holds
    # exactly what the programs load.
    for program in "$prefix/libexec/tavrin/tavrin-helper" "$prefix/bin/tavrin"; do
        printf '%s\n' "$pairs" | grep -qF "$program " || fail "no libraries found for $program"
        printf '%s\n' "$pairs" | awk -v program="$program" '$1 == program' | check_libraries /nonexistent || bad=1
    done
    needed=$(printf '%s\n' "$pairs" | awk -v bin="$prefix/bin/" '
                 substr($1, 1, length(bin)) == bin && index(substr($1, length(bin) + 1), "/") == 0 &&
                 $2 ~ /\/lib\/tavrin\/[^\/]*$/ { sub(/.*\//, "", $2); print $2 }' | sort -u)
    shipped=$(ls "$prefix/lib/tavrin" | sort)
    [ "$needed" = "$shipped" ] || { echo "lib/tavrin holds: $shipped"; echo "the programs load: $needed"; bad=1; }
    [ $bad = 0 ] || fail "libraries above"
    ;;
Control)
    program=$3
    copy=$(mktemp -d "$folder/control.XXXXXX")
    trap 'rm -rf "$copy"' EXIT
    cp "$program" "$copy/"
    ! loaded_libraries "$copy/$(basename "$program")" | check_libraries "$copy" > /dev/null ||
        fail "a program loading the build tree's libraries passed the check"
    ;;
Deployment)
    # The package script configures for the deployment file it is given, then for the repository's
    # when it is given none, in the same tree: configured only, in a tree of this check's own.
    script=$3 file=$(realpath "$4")
    tree=$(mktemp -d "$folder/deployment.XXXXXX")
    trap 'rm -rf "$tree"' EXIT
    # The file's authorization domains (the API's among them) all in the configured constants.
    configured_for() {
        TAVRIN_PACKAGE_TREE=$tree "$script" --configure-only ${2:+"$2"} > "$tree/script.log" 2>&1 ||
            { cat "$tree/script.log"; fail "$script --configure-only ${2:-}"; }
        said=$(tail -n 1 "$tree/script.log")
        [ "$said" = "Configured for the deployment $1" ] || fail "the script said: $said"
        domains=$(sed -n 's/^set(TAVRIN_AUTHORIZATION_DOMAINS \(.*\))$/\1/p' "$1" | tr -d '"')
        [ -n "$domains" ] || fail "no domains in $1"
        for domain in $domains; do
            grep -qF "\"$domain\"" "$tree/app/engine/generated/tavrin/Constants.h" ||
                fail "configured without $domain of $1"
        done
    }
    configured_for "$file" "$file"
    configured_for "$(realpath "$(dirname "$script")/../deploy/testbed.cmake")"
    ;;
Metadata)
    extracted
    prefix=$root$3 version=$4 bad=0
    field() { dpkg-deb -f "$deb" "$1"; }
    [ "$(field Package)" = tavrin ] || { echo "Package: $(field Package)"; bad=1; }
    [ "$(field Version)" = "$version" ] || { echo "Version: $(field Version), not $version"; bad=1; }
    [ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || { echo "Architecture: $(field Architecture)"; bad=1; }
    depends=$(field Depends)
    for package in charon-systemd libcharon-extra-plugins libcharon-extauth-plugins libstrongswan-standard-plugins \
                   wireguard-go wireguard-tools openvpn nftables iproute2 v2ray xdg-utils lsof procps pkexec \
                   'libqt6core6' 'libqt6dbus6' 'libc6' 'libstdc++6'; do
        echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qx "$package" ||
            echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -q "^$package" ||
            { echo "Depends lacks $package: $depends"; bad=1; }
    done
    for package in gnome-keyring libglib2.0-bin gsettings-desktop-schemas dconf-gsettings-backend fonts-lato; do
        field Recommends | tr ',' '\n' | sed 's/^ *//' | grep -qx "$package" || { echo "Recommends lacks $package"; bad=1; }
    done
    # prerm alone: dpkg's triggers refresh the desktop's caches, and nothing else runs at install.
    scripts=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -v -x -e '' -e control -e md5sums)
    [ "$scripts" = prerm ] || { echo "maintainer scripts:" $scripts; bad=1; }
    desktop-file-validate "$prefix/share/applications/com.tavrin.macos.direct.desktop" || bad=1
    grep -qx "Exec=$3/bin/tavrin %u" "$prefix/share/applications/com.tavrin.macos.direct.desktop" ||
        { echo "the desktop entry does not start $3/bin/tavrin"; bad=1; }
    for size in 48 256; do
        icon=$prefix/share/icons/hicolor/${size}x$size/apps/com.tavrin.macos.direct.png
        file -b "$icon" | grep -q "^PNG image data, $size x $size," || { echo "no $size px icon: $icon"; bad=1; }
    done
    appstreamcli validate --no-net "$prefix/share/metainfo/com.tavrin.macos.direct.metainfo.xml" || bad=1
    grep -q '<glob pattern="\*\.morvik"/>' "$prefix/share/mime/packages/com.tavrin.macos.direct.xml" ||
        { echo "no *.morvik glob"; bad=1; }
    exec_path=$(sed -n 's|.*"org.freedesktop.policykit.exec.path">\(.*\)</annotate>.*|\1|p' \
                "$prefix/share/polkit-1/actions/com.tavrin.macos.direct.helper.policy")
    [ "$exec_path" = "$3/libexec/tavrin/tavrin-helper" ] && [ -x "$root$exec_path" ] ||
        { echo "the action runs '$exec_path', not the package's helper"; bad=1; }
    [ $bad = 0 ] || fail "metadata above"
    ;;
Lintian)
    # lintian reads each ELF file through `readelf --all` and parses its headers, dynamic section,
    # symbols and versions, never its relocation lists (relocation tags come from the dynamic
    # section). A sanitizer build's library lists a million relocations, which cost lintian half
    # its time: the readelf it finds first prints all the rest and leaves those lists out.
    tools=$(mktemp -d "$folder/lintian-tools.XXXXXX")
    trap 'rm -rf "$tools"' EXIT
    readelf=$(command -v readelf) || fail "readelf is not installed"
    cat > "$tools/readelf" <<EOF
#!/bin/sh
if [ "\$1" = --all ]; then shift; exec "$readelf" -h -l -S -g -s -d -V -A -I -n "\$@"; fi
exec "$readelf" "\$@"
EOF
    chmod 755 "$tools/readelf"
    # Were the two ever to differ in more than the relocation lists, lintian would check less: the
    # helper program shows they do not (blank lines aside; a blank line ends a relocation list).
    without_relocations() { awk '/^Relocation section / { skip = 1 } skip && NF == 0 { skip = 0 } !skip && NF'; }
    dpkg-deb --fsys-tarfile "$deb" | tar -xO ".$3/libexec/tavrin/tavrin-helper" > "$tools/sample" ||
        fail "no helper program in $deb"
    [ "$("$readelf" --all --wide "$tools/sample" | without_relocations)" = \
      "$("$tools/readelf" --all --wide "$tools/sample" | without_relocations)" ] ||
        fail "the readelf given to lintian differs from readelf --all in more than the relocations"
    PATH="$tools:$PATH" lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors"
    ;;
*)
    fail "no check $check"
    ;;
esac
