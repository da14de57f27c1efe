# Writes the site's service worker: cmake -DSITE=DIR -DTEMPLATE=FILE -DFILES=a,b,... -P service_worker.cmake
# Its cache is named after a hash of the site's files and of the worker itself, so that every
# change of the site makes a new cache, and only a change does.
string(REPLACE "," ";" files "${FILES}")
file(SHA256 ${TEMPLATE} digest)
set(manifest "service-worker.js ${digest}\n")
set(VELLORA_FILES "'./'")
foreach(name IN LISTS files)
  file(SHA256 ${SITE}/${name} digest)
  string(APPEND manifest "${name} ${digest}\n")
  string(APPEND VELLORA_FILES ", '${name}'")
endforeach()
string(SHA256 digest "${manifest}")
string(SUBSTRING ${digest} 0 16 digest)
set(VELLORA_CACHE vellora-${digest})
configure_file(${TEMPLATE} ${SITE}/service-worker.js.partial @ONLY)
file(RENAME ${SITE}/service-worker.js.partial ${SITE}/service-worker.js)
