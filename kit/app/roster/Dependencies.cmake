# The roster reads desktop entries, default applications and MIME types
# through GIO.
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-unix-2.0)
target_link_libraries(kit_app PRIVATE PkgConfig::GIO)
