set(TAVRIN_API_DOMAIN "https://api.tavrin.test")
set(TAVRIN_AUTHORIZATION_DOMAINS "https://api.tavrin.test" "https://auth1.tavrin.test" "https://auth2.tavrin.test")
set(TAVRIN_SITE_ENDPOINT "www.tavrin.test")
# One hexadecimal digit short of an Ed25519 public key.
set(TAVRIN_UPDATE_PUBLIC_KEY "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511")
