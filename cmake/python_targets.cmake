# Reads an interpreter's include folder and extension-module suffix.
function(sv_python_info pyexe out_inc out_suffix)
  execute_process(COMMAND ${pyexe} -c
    "import sysconfig; print(sysconfig.get_paths()['include']); print(sysconfig.get_config_var('EXT_SUFFIX'))"
    OUTPUT_VARIABLE _out RESULT_VARIABLE _rc OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "cannot query ${pyexe}")
  endif()
  string(REPLACE "\n" ";" _lines "${_out}")
  list(GET _lines 0 _inc)
  list(GET _lines 1 _suffix)
  set(${out_inc} ${_inc} PARENT_SCOPE)
  set(${out_suffix} ${_suffix} PARENT_SCOPE)
endfunction()
