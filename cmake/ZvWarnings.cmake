# Warnings stay at zero: every target of ours gets the same set.
add_library(zv_warnings INTERFACE)
target_compile_options(zv_warnings INTERFACE
  -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wconversion -Wsign-conversion
  $<$<BOOL:${ZV_WERROR}>:-Werror>)

add_library(zv_sanitize INTERFACE)
if(ZV_SANITIZE)
  set(_zv_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_compile_options(zv_sanitize INTERFACE ${_zv_san})
  target_link_options(zv_sanitize INTERFACE ${_zv_san})
  # Every target is sanitized alike: a shared library loaded by a sanitized
  # program must not bring a second runtime.
  add_compile_options(${_zv_san})
  add_link_options(${_zv_san})
endif()

# zv_component(TARGET): the common settings of every target of ours.
function(zv_component target)
  target_link_libraries(${target} PRIVATE zv_warnings)
endfunction()
