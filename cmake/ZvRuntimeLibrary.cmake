# zv_runtime_library_file(OUT LIBRARY): in OUT the file the loader would
# bind for LIBRARY (a link-time path, e.g. libcurl.so): its real folder and
# its ABI name (SONAME). Libraries loaded when first needed (libcurl, the
# ODBC driver manager, the image libraries) are loaded from that absolute
# path, as the loader would have bound them; nothing links against them.
function(zv_runtime_library_file out library)
  get_filename_component(library ${library} REALPATH)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${library} OUTPUT_VARIABLE headers RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT headers MATCHES "SONAME +([^\n ]+)")
    message(FATAL_ERROR "the SONAME of ${library} cannot be read")
  endif()
  get_filename_component(folder ${library} DIRECTORY)
  set(${out} "${folder}/${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()
