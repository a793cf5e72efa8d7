# Fetches axe-core, which the browser test runs, from npm's registry at a pinned version and
# digest, into DIR/axe.min.js, once. Usage: cmake -DDIR=dir -P axe.cmake
set(version 4.14.1)
string(CONCAT sha512 1477dafa598d8d065f273d6af302aa203c02e83131707b7fa648cd41bd3d6b73
    4f8c22a0dab86ee6a6f64b8afbe804b214d36db85a2826965edfb3a0b9d546b5)
if(NOT EXISTS ${DIR}/axe.min.js)
    # A failed download fails the digest too.
    file(DOWNLOAD https://registry.npmjs.org/axe-core/-/axe-core-${version}.tgz ${DIR}/axe.tgz
        EXPECTED_HASH SHA512=${sha512} TLS_VERIFY ON TIMEOUT 300)
    file(ARCHIVE_EXTRACT INPUT ${DIR}/axe.tgz DESTINATION ${DIR} PATTERNS package/axe.min.js)
    file(RENAME ${DIR}/package/axe.min.js ${DIR}/axe.min.js)
endif()
