#!/bin/bash
# Serves a generated configuration with the real Apache and asks it what browsers and Subversion ask.
#   serve_test.sh OUR_MODULES APACHE_MODULES
# The server runs as root with www-data workers when the test is root, and as an ordinary user.

set -u
server=$(cd "$(dirname "$0")/.." && pwd)
our_modules=$1
apache_modules=$2
export LC_ALL=C.UTF-8
umask 022

home=$(mktemp -d)
chmod 711 "$home"
pid=
failures=0
stop() {
  [ -n "$pid" ] || return 0
  kill "$pid" && wait "$pid"
  pid=
}
trap 'stop; rm -rf "$home"' EXIT

# --- What is claimed ---------------------------------------------------------------------------

report() {
  echo "FAILED ($mode): $1"
  failures=$((failures + 1))
}
is() { [ "$2" = "$3" ] || report "$1: expected '$2', got '$3'"; }
has() { [[ "$3" == *"$2"* ]] || report "$1: no '$2' in: ${3:0:600}"; }
lacks() { [[ "$3" != *"$2"* ]] || report "$1: '$2' in: ${3:0:600}"; }

# --- Clients -----------------------------------------------------------------------------------

browser_accept='Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8'
tool() { curl -sk --max-time 20 "$@"; }
browser() { tool -u alice:secret -H "$browser_accept" "$@"; }
status() { tool -o /dev/null -w '%{http_code}' "$@"; }
# The page of the web client as it stands when its scripts have run.
web_client() {
  chromium --headless --no-sandbox --disable-gpu --disable-background-networking \
    --disable-component-update --no-first-run --user-data-dir="$home/chromium" \
    --virtual-time-budget=5000 --dump-dom \
    "http://alice:secret@127.0.0.1:$port/!/$1" 2>/dev/null
}
as() {
  local user=$1
  shift
  svn --config-dir "$home/svn" --non-interactive --no-auth-cache --username "$user" \
    --password secret --trust-server-cert-failures=unknown-ca,cn-mismatch "$@" 2>&1
}

# --- The server --------------------------------------------------------------------------------

# Nothing else on this machine listens there; below the ports that outgoing connections take.
free_port() {
  local candidate
  for candidate in $(shuf -i 20000-29999 -n 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null || { echo "$candidate"; return; }
  done
}

lay_out() {
  local action permissions target source user_group=$1
  while read -r action permissions target source; do
    case $action in
      dir) mkdir -p "$install/$target" ;;
      apache) ln -s "$apache_modules/$source" "$install/$target" ;;
      # Copied, since an ordinary user may not reach the folder of the build.
      module) cp "$our_modules/$source" "$install/$target" ;;
      program) ln -s "$(cd "$our_modules/../../bin" && pwd)/$source" "$install/$target" ;;
      copy | keep) cp "$server/$source" "$install/$target" ;;
      fill) sed "s|@INSTALL_DIR@|$install|; s|^@USER_GROUP@|$user_group|" "$server/$source" \
        >"$install/$target" ;;
      '#' | '') continue ;;
      *) [ "${action:0:1}" = '#' ] || report "layout.txt: unknown action $action" ;;
    esac
    [ -z "$target" ] || [ -L "$install/$target" ] || [ "${action:0:1}" = '#' ] ||
      chmod "$permissions" "$install/$target"
  done <"$server/layout.txt"
}

# The lines of the template that hold for the given words: svn or windows, http or https, prefix.
write_configuration() {
  local word script=
  for word in "$@"; do script+="s|^\\[$word\\]||;"; done
  sed -e "$script" -e '/^\[[a-z]*\]/d' -e "s|@INSTALL@|$install|; s|@ROOT@|$root|" \
    -e "s|@PREFIX@|$prefix|g; s|@PORT@|$port|; s|\$|\r|" "$server/tests/httpd.conf.in" \
    >"$install/conf/httpd.conf"
  local pages=$server/../src/apache/templates placeholder='${kelvarion-repositories-url-prefix}'
  sed "s|$placeholder|$prefix|g" "$pages/WebUI.Index.Template.html" >"$install/WebUI/index.html"
  sed "s|$placeholder|$prefix|g" "$pages/ServerRoot.Index.Template.html" \
    >"$install/htdocs/index.html"
}

make_repositories() {
  mkdir "$root"
  [ -z "$grantee" ] || setfacl -m "u:$grantee:rwx,d:u:$grantee:rwx" "$root"
  local name
  for name in demo hidden 'R&D'; do
    svnadmin create "$root/$name"
    printf '[/]\r\nalice = rw\r\n' >"$root/$name/conf/Kelvarion-SvnAuthz.ini"
  done
  printf '[/]\r\nbob = r\r\n' >"$root/hidden/conf/Kelvarion-SvnAuthz.ini"
  printf '[groups]\r\n' >"$root/groups.conf"
  { htpasswd -nbm alice secret; htpasswd -nbm bob secret; } | grep . >"$root/htpasswd"
}

# start MODE PREFIX WORDS...: a new installation in $home/MODE, in front of new repositories.
start() {
  mode=$1 prefix=$2
  shift 2
  install=$home/$mode root="$home/$mode (répositories)" port=$(free_port)
  local scheme=http
  [[ " $* " != *" https "* ]] || scheme=https
  base=$scheme://127.0.0.1:$port
  mkdir -m 711 "$install"
  make_repositories
  lay_out "${grantee:+User $grantee\\nGroup $grantee}"
  write_configuration "$@" ${prefix:+prefix}
  [ -z "${custom-}" ] || printf '%s\n' "$custom" >>"$install/conf/httpd-custom.conf"
  cp "$home/server.pem" "$install/certs/server.pem"
  cp "$home/server.pem" "$install/certs/certchain.pem"
  [ ${#runner[@]} = 0 ] || chown -R nobody "$install" "$root"
  "${runner[@]}" apache2 -f "$install/conf/kelvarion.conf" -DFOREGROUND 2>"$home/stderr" &
  pid=$!
  until status "$base/" >/dev/null; do
    kill -0 "$pid" 2>/dev/null && continue
    report "Apache did not start: $(cat "$home/stderr" "$install/logs/error.log" 2>/dev/null)"
    pid=
    exit 1
  done
}

# --- Cases -------------------------------------------------------------------------------------

check_subversion() {
  local work=$home/$mode-work url=$base$prefix/demo
  has "checkout" "Checked out revision 0" "$(as alice checkout "$url" "$work")"
  mkdir -p "$work/trunk/große Ordner"
  echo inside >"$work/trunk/a&b <c> \"d\" #1 100%.txt"
  echo inside >"$work/trunk/c:d+é.txt"
  printf '%s\n' '<?xml version="1.0"?>' '<?xml-stylesheet type="text/xsl" href="/"?>' \
    '<index rev="1" path="/">' >"$work/trunk/own.xml"
  echo '<h1>own</h1><ul class="listing"><li><a href="javascript:0">own entry</a></li></ul>' \
    >"$work/trunk/own.html"
  as alice add -q "$work/trunk"
  as alice propset -q svn:mime-type text/xml "$work/trunk/own.xml"
  has "commit" "Committed revision 1" "$(as alice commit -m first "$work")"
  has "no rule" "E175013" "$(as bob ls "$url")"
  is "no password" 401 "$(status "$url/")"
  is "wrong password" 401 "$(status -u alice:wrong "$url/")"
  is "no rule, browser" 403 "$(status -u bob:secret "$url/")"
}

check_listings() {
  local page href
  page=$(browser "$base$prefix/")
  has "repositories" '<li class="dir"><a href="demo/">demo</a></li>' "$page"
  lacks "repositories" hidden "$page"
  has "repositories as XML" '<?xml-stylesheet type="text/xsl"' \
    "$(tool -u alice:secret "$base$prefix/")"
  has "unescaped repository name" "Nothing here" "$(browser "$base$prefix/R&D/")"
  page=$(browser "$base$prefix/demo/trunk/")
  has "folder" '>große Ordner</a>' "$page"
  has "file" '>a&amp;b &lt;c&gt; &quot;d&quot; #1 100%.txt</a>' "$page"
  has "trail" "<nav><a href=\"$prefix/\">Repositories</a> / <a href=\"$prefix/demo/\">" "$page"
  has "revision" "Revision 1" "$page"
  # Every address of the page leads to what it names.
  while read -r href; do
    href=${href//&amp;/\&}
    is "link $href" 200 "$(status -u alice:secret "$base$prefix/demo/trunk/$href")"
  done < <(grep -o 'class="[a-z]*"><a href="[^"]*' <<<"$page" | sed 's/.*"//')
  has "within a revision" 'a&amp;b' "$(browser "$base$prefix/demo/trunk/?p=1")"
  has "trail within a revision" "$prefix/demo/?p=1\"" "$(browser "$base$prefix/demo/trunk/?p=1")"
  page=$(browser -D- -o /dev/null "$base$prefix/demo/")
  has "type" "Content-Type: text/html; charset=UTF-8" "$page"
  has "caches keep both forms apart" "Vary: Accept" "$page"
  lacks "browsers ask anew" "ETag" "$page"
  has "sandboxed page whose files can be saved" "Content-Security-Policy: sandbox allow-downloads" \
    "$page"
  has "sandboxed files" $'Content-Security-Policy: sandbox\r' \
    "$(browser -I "$base$prefix/demo/trunk/own.xml")"
  has "style" "<style>" "$(browser "$base$prefix/demo/")"
  lacks "style" "<style>"$'\n</style>' "$(browser "$base$prefix/demo/")"
  has "a file of that form" '<index rev="1" path="/">' "$(browser "$base$prefix/demo/trunk/own.xml/")"
  has "type of HEAD" "Content-Type: text/html" "$(browser -I "$base$prefix/demo/")"
}

check_pages() {
  local asset
  has "web client" "startSvnWebClient(\"$prefix/\")" "$(browser "$base/!/")"
  lacks "no sandbox" "Content-Security-Policy" "$(browser -I "$base/!/")"
  [ -z "$prefix" ] || has "root page" "0;URL=$prefix/" "$(browser "$base/")"
  [ -z "$prefix" ] || is "prefix without slash" 301 "$(status -u alice:secret "$base$prefix")"
  is "favicon" "$(sha256sum <"$server/webui/assets/img/favicon.ico")" \
    "$(browser "$base/favicon.ico" | sha256sum)"
  # What the pages ask for is there.
  for asset in $(browser "$base/!/" | grep -o 'assets/[^"]*') \
    "$(tool -u alice:secret "$base$prefix/" | grep -o 'assets/[^"]*')"; do
    is "$asset" 200 "$(status -u alice:secret "$base/!/$asset")"
  done
  is "pages need a password" 401 "$(status "$base/!/")"
  is "what pages leave in the error log" "" "$(grep -E '\[(dav|mime):' "$install/logs/error.log")"
}

check_web_client() {
  local page
  page=$(web_client "#/demo/trunk/")
  has "folder in the web client" '/">große Ordner</a>' "$page"
  page=$(web_client "#/demo/trunk/own.html")
  has "a file like a listing" "own entry" "$page"
  lacks "a script of that file" "javascript:" "$page"
}

check_logs() {
  local lines
  lines=$(cat "$install/logs/access.log")
  has "access log" '127.0.0.1 - alice [' "$lines"
  has "access log" "\"GET $prefix/demo/ HTTP/1.1\" 200" "$lines"
  lines=$(cat "$install/logs/operational.log")
  has "operational log" '127.0.0.1 "alice" "demo" "commit r1" 200' "$lines"
  is "a line per operation" "" \
    "$(grep -vE '^[0-9-]{10}T[0-9:]{8}Z 127\.0\.0\.1 "[a-z]+" "[^"]+" ".+" [0-9]{3}$' <<<"$lines")"
  # A name is whatever the client says until it is checked.
  status -u $'x\n"y z" [0]:p' "$base/" >/dev/null
  is "forged name" "1" "$(tail -n1 "$install/logs/access.log" | grep -c '^127.0.0.1 - [^ ]* \[')"
  is "modes" "640 640 640" "$(cd "$install/logs" &&
    stat -c %a access.log operational.log error.log | xargs)"
}

# The modules are loaded anew, with what they had taken from the old configuration gone.
check_graceful_restart() {
  local lines deadline=$((SECONDS + 20))
  lines=$(wc -l <"$install/logs/access.log")
  "${runner[@]}" apache2 -f "$install/conf/kelvarion.conf" -k graceful || report "graceful"
  until [ "$(grep -c 'resuming normal operations' "$install/logs/error.log")" = 2 ]; do
    [ $SECONDS -lt $deadline ] || { report "no graceful restart"; return; }
  done
  has "listing after a restart" ">demo</a>" "$(browser "$base$prefix/")"
  is "page after a restart" 200 "$(status -u alice:secret "$base/!/")"
  is "log goes on" $((lines + 2)) "$(wc -l <"$install/logs/access.log")"
}

# What would kill a running server that is told to restart is found while it still runs well.
check_configuration_test() {
  local test=("${runner[@]}" apache2 -f "$install/conf/kelvarion.conf" -t)
  has "good configuration" "Syntax OK" "$("${test[@]}" 2>&1)"
  mv "$install/conf/mime.types" "$install/conf/mime.types.away"
  has "missing types" "mime types" "$("${test[@]}" 2>&1)"
  mv "$install/conf/mime.types.away" "$install/conf/mime.types"
  [[ "$base" == https:* ]] || return 0
  echo garbage >"$install/certs/server.pem"
  has "bad certificate" "server.pem" "$("${test[@]}" 2>&1)"
  "${test[@]}" 2>/dev/null && report "a bad certificate passes the test"
  cp "$home/server.pem" "$install/certs/server.pem"
}

check_accounts_refused() {
  is "account" 401 "$(status -u alice:secret "$base$prefix/demo/")"
  is "page" 401 "$(status -u alice:secret "$base/!/")"
  has "challenge" 'WWW-Authenticate: Basic realm="Kelvarion Server"' "$(tool -I "$base/")"
  has "reason" "'alice' refused: " "$(cat "$install/logs/error.log")"
}

check_rules_refused() {
  is "rules" 403 "$(status -u alice:secret "$base$prefix/demo/")"
  is "rules of Subversion" 403 "$(status -u alice:secret -X PROPFIND "$base$prefix/demo/")"
  is "rules where no user is required" 401 "$(status "$base$prefix/demo/")"
  is "pages" 200 "$(status -u alice:secret "$base/!/")"
  is "list" 200 "$(status -u alice:secret "$base$prefix/")"
  lacks "list" "demo" "$(browser "$base$prefix/")"
  has "reason" "access denied: 'alice' GET demo:/, no account of this machine" \
    "$(cat "$install/logs/error.log")"
}

openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=localhost -days 1 -keyout "$home/key.pem" \
  -out "$home/certificate.pem" 2>/dev/null
cat "$home/key.pem" "$home/certificate.pem" >"$home/server.pem"
chmod 600 "$home/server.pem"

everything() {
  check_subversion
  check_listings
  check_pages
  [ "$mode" != user ] || check_web_client
  check_logs
  check_configuration_test
  check_graceful_restart
  stop
}

grantee= runner=()
if [ "$(id -u)" = 0 ]; then
  grantee=www-data
  start root /svn svn http && everything
  start root-tls "" svn https && everything
  start accounts /svn windows http && check_accounts_refused && stop
  custom='<Location />
  AuthType Basic
  AuthBasicProvider file
  AuthUserFile "'"$home/rules (répositories)/htpasswd"'"
</Location>
<Location /demo/>
  Require all granted
</Location>' start rules "" windows http && check_rules_refused && stop
  grantee= runner=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
start user /svn svn http && everything

[ "$failures" = 0 ] && echo "All as it should be."
exit $((failures > 0))
