# zv_class_exports(TARGET NAMES_FILE): the shared library TARGET exports the
# C++ classes listed in NAMES_FILE, one per line (members, vtables and type
# information, so the static loggers too), and nothing else; the static
# libraries linked into it stay hidden as well.
function(zv_class_exports target names)
  get_filename_component(_base ${names} NAME_WE)
  set(_map ${CMAKE_CURRENT_BINARY_DIR}/${_base}.map)
  file(STRINGS ${names} _classes)
  set(_content "{\n  global:\n    extern \"C++\" {\n")
  foreach(_c IN LISTS _classes)
    string(APPEND _content "      ${_c}::*;\n      \"vtable for ${_c}\";\n"
      "      \"typeinfo for ${_c}\";\n      \"typeinfo name for ${_c}\";\n")
  endforeach()
  string(APPEND _content "    };\n  local:\n    *;\n};\n")
  file(WRITE ${_map} "${_content}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${names})
  set_target_properties(${target} PROPERTIES LINK_DEPENDS ${_map})
  target_link_options(${target} PRIVATE "LINKER:--version-script=${_map}" "LINKER:--exclude-libs,ALL")
endfunction()
