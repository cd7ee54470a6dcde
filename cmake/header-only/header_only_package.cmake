# A header-only Debian package for a cross build: its own headers, linked into the build tree, rather than
# the host's whole /usr/include, which would shadow the target's C library. Version checks are the host
# package's own.
function(dacstream_header_only_package target header_dir)
  if(TARGET ${target})
    return()
  endif()
  set(include_dir ${CMAKE_BINARY_DIR}/header-only)
  file(MAKE_DIRECTORY ${include_dir})
  if(NOT EXISTS ${include_dir}/${header_dir})
    file(CREATE_LINK /usr/include/${header_dir} ${include_dir}/${header_dir} SYMBOLIC)
  endif()
  add_library(${target} INTERFACE IMPORTED)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${include_dir})
endfunction()
