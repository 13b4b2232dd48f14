# The test bed's deployment: the fake backend's host names under the reserved ".test" domain and no
# analytics credentials. A real deployment passes its own file with -DTAVRIN_DEPLOYMENT=<file>.

# The backend API host; it is also the first authorization domain, which the pinning list relies on.
set(TAVRIN_API_DOMAIN "https://api.tavrin.test")
# The authorization domains in rotation order (three).
set(TAVRIN_AUTHORIZATION_DOMAINS "https://api.tavrin.test" "https://auth1.tavrin.test" "https://auth2.tavrin.test")
# The product web site's host name.
set(TAVRIN_SITE_ENDPOINT "www.tavrin.test")
# The host whose reachability tells the backend client whether the network is up; empty: the API host.
set(TAVRIN_CAPTIVE_PORTAL_HOST "")
# The collectors of crash reports (<collector>/crashes, <collector>/events) and of usage batches:
# https addresses of a host; empty: nothing is sent there.
set(TAVRIN_REPORT_COLLECTOR "https://reports.tavrin.test")
set(TAVRIN_USAGE_COLLECTOR "https://usage.tavrin.test/batch")
# Crash-report application secret (UUID form) and usage-analytics key (32 hexadecimal digits); empty: none.
set(TAVRIN_REPORT_CLIENT_KEY "")
set(TAVRIN_USAGE_ANALYTICS_KEY "")
# The Ed25519 public key (64 hexadecimal digits) that update feeds and packages must be signed with;
# empty: no feed is ever believed, so nothing updates.
set(TAVRIN_UPDATE_PUBLIC_KEY "")
