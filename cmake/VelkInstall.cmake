# What a host needs from an installed tree (cmake --install BUILD --prefix P):
#   P/lib/libVelk64.so{,.1,.1.0.0}, P/include/velk64/api/*.h, P/bin/velk-*,
#   P/lib/pkgconfig/velk64.pc, P/lib/cmake/Velk64/ (target Velk64::Velk64),
#   P/share/velk64/ (the demo's code symbols).
# The test support and the CoaXPress grabber simulator are for tests only and stay out.
include(CMakePackageConfigHelpers)

set(velk_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Velk64)

# The library and its headers: src/CMakeLists.txt.

# The tools; only the demo loads the shared library, found beside the tools' folder.
install(TARGETS velk-read velk-cams velk-find velk-calib velk-demo
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
file(RELATIVE_PATH velk_bin_to_lib ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR})
set_target_properties(velk-demo PROPERTIES INSTALL_RPATH "$ORIGIN/${velk_bin_to_lib}")
if(TARGET velk-demo-symbols)
  install(FILES ${PROJECT_BINARY_DIR}/tools/velk-demo/demo-datamatrix.png
                ${PROJECT_BINARY_DIR}/tools/velk-demo/demo-qr.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/velk64)
endif()

# find_package(Velk64)
install(EXPORT Velk64Targets NAMESPACE Velk64:: DESTINATION ${velk_cmake_dir})
configure_package_config_file(cmake/Velk64Config.cmake.in ${PROJECT_BINARY_DIR}/Velk64Config.cmake
  INSTALL_DESTINATION ${velk_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/Velk64ConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/Velk64Config.cmake ${PROJECT_BINARY_DIR}/Velk64ConfigVersion.cmake
  DESTINATION ${velk_cmake_dir})

# pkg-config velk64: the prefix is the one given at install time (--prefix, or /usr in the
# package), so the file is written when installing.
set(VELK_PC_PREFIX "@VELK_PC_PREFIX@")
configure_file(cmake/velk64.pc.in ${PROJECT_BINARY_DIR}/velk64.pc.in @ONLY)
install(CODE "
  set(VELK_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file(\"${PROJECT_BINARY_DIR}/velk64.pc.in\" \"${PROJECT_BINARY_DIR}/velk64.pc\" @ONLY)")
install(FILES ${PROJECT_BINARY_DIR}/velk64.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# cpack: velk64_1.0.0_amd64.deb, installing under /usr. Its dependencies are the packages of
# the shared libraries its programs load (dpkg-shlibdeps); a host's build also needs OpenCV's
# headers and pkg-config.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velk64)
set(CPACK_PACKAGE_VENDOR Velk64)
set(CPACK_PACKAGE_CONTACT "Velk64 maintainers <velk64@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "machine-vision camera library: cameras, frames, object search, code reading")
set(CPACK_PACKAGE_DESCRIPTION
    "libVelk64 finds and opens USB, GigE Vision and CoaXPress cameras, corrects their frames,\n"
    "searches objects, reads 1-D and 2-D codes, calibrates cameras and shows its settings\n"
    "dialogs. The package holds the library, its headers, pkg-config and CMake files, and the\n"
    "tools velk-read, velk-cams, velk-find, velk-calib and velk-demo.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libopencv-dev, pkg-config")
include(CPack)
