# cmake -DPROGRAM=<file> -P WriteDigest.cmake: writes <file>.sha256 beside the program, in the
# form sha256sum writes and checks.
file(SHA256 "${PROGRAM}" digest)
get_filename_component(name "${PROGRAM}" NAME)
file(WRITE "${PROGRAM}.sha256" "${digest}  ${name}\n")
