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
  # No guard zones around globals: in this build most globals are the
  # undefined-behaviour checks' records, and a zone each makes the data
  # every process relocates and copies at its start and the leak checker
  # scans at its end four times larger (a zvtool start took 150-170 ms of
  # CPU with them, 50 without; the tests start zvtool thousands of times).
  # Indexes into global arrays stay checked (-fsanitize=bounds), heap and
  # stack keep their zones.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(--param=asan-globals=0)
  endif()
endif()

if(ZV_TSAN)
  if(ZV_SANITIZE)
    message(FATAL_ERROR "ZV_TSAN and ZV_SANITIZE exclude each other")
  endif()
  set(_zv_tsan -fsanitize=thread -fno-omit-frame-pointer)
  add_compile_options(${_zv_tsan})
  add_link_options(${_zv_tsan})
endif()

# Fuzzing: every target is built with the coverage instrumentation of
# libFuzzer and the sanitizers; the harnesses link libFuzzer's main
# (fuzz/CMakeLists.txt). Only clang has libFuzzer.
if(ZV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ZV_FUZZ needs clang (CC=clang-16 CXX=clang++-16), not ${CMAKE_CXX_COMPILER_ID}")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# zv_no_undefined(TARGET): a shared library must resolve every symbol at
# link time. Not with clang's sanitizers, whose runtime lives in the
# program that loads the library, not in a library of its own.
function(zv_no_undefined target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND (ZV_SANITIZE OR ZV_FUZZ))
    return()
  endif()
  target_link_options(${target} PRIVATE "LINKER:--no-undefined" ${ARGN})
endfunction()

# zv_component(TARGET): the common settings of every target of ours.
function(zv_component target)
  target_link_libraries(${target} PRIVATE zv_warnings)
endfunction()
