# What `cmake --install` delivers: the libraries, the headers, the sample host, a CMake package and a pkg-config file.

include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

set(package_folder ${CMAKE_INSTALL_LIBDIR}/cmake/KvMetaData)
file(RELATIVE_PATH bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
file(RELATIVE_PATH lib_to_include ${CMAKE_INSTALL_FULL_LIBDIR} ${CMAKE_INSTALL_FULL_INCLUDEDIR})

install(TARGETS KvMetaData KvMetaDataHost EXPORT KvMetaData INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY include/ TYPE INCLUDE)

set_target_properties(kvmeta PROPERTIES INSTALL_RPATH "$ORIGIN/${bin_to_lib}")
install(TARGETS kvmeta)

install(EXPORT KvMetaData NAMESPACE KvMetaData:: FILE KvMetaDataConfig.cmake DESTINATION ${package_folder})
write_basic_package_version_file(KvMetaDataConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KvMetaDataConfigVersion.cmake DESTINATION ${package_folder})

configure_file(cmake/KvMetaData.pc.in KvMetaData.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/KvMetaData.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
