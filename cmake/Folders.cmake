# Makes the object library kv_<name> of all sources in the calling folder. Further arguments are the
# dependencies that this folder alone may use.
function(kv_add_folder name)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS *.cpp *.h CMakeLists.txt)
    add_library(kv_${name} OBJECT ${sources})
    set_target_properties(kv_${name} PROPERTIES LINKER_LANGUAGE CXX)
    target_link_libraries(kv_${name} PRIVATE kv_headers ${ARGN})
    set_property(GLOBAL APPEND PROPERTY KV_FOLDERS kv_${name})
endfunction()
