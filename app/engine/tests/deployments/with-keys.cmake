set(TAVRIN_API_DOMAIN "https://api.example.net")
set(TAVRIN_AUTHORIZATION_DOMAINS "https://api.example.net" "https://auth1.example.net" "https://auth2.example.net")
set(TAVRIN_SITE_ENDPOINT "www.example.net")
set(TAVRIN_REPORT_COLLECTOR "https://reports.example.net")
set(TAVRIN_USAGE_COLLECTOR "https://usage.example.net/batch")
# Every credential a deployment can carry, each in its form.
set(TAVRIN_REPORT_CLIENT_KEY "3f2504e0-4f89-41d3-9a0c-0305e82c3301")
set(TAVRIN_USAGE_ANALYTICS_KEY "0123456789abcdef0123456789ABCDEF")
set(TAVRIN_UPDATE_PUBLIC_KEY "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a")
