# Locates the newest Microsoft.NETCore.App runtime on the machine and stages a runtime
# base folder around it: a real directory netcore<major>.<minor> holding per-file links to
# every file of the runtime (a linked version folder would be skipped by the discovery)
# and, built into the same folder, the CoreCLR wrapper library.
find_program(DOTNET_EXECUTABLE dotnet REQUIRED)
execute_process(COMMAND ${DOTNET_EXECUTABLE} --list-runtimes
  OUTPUT_VARIABLE _rt_list RESULT_VARIABLE _rt_rc)
if(NOT _rt_rc EQUAL 0)
  message(FATAL_ERROR "dotnet --list-runtimes failed")
endif()
string(REPLACE "\n" ";" _rt_lines "${_rt_list}")
set(SV_DOTNET_VERSION "")
foreach(line IN LISTS _rt_lines)
  if(line MATCHES "^Microsoft\\.NETCore\\.App ([0-9]+)\\.([0-9]+)\\.([0-9]+) \\[(.*)\\]$")
    set(_v "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3}")
    if(SV_DOTNET_VERSION STREQUAL "" OR _v VERSION_GREATER SV_DOTNET_VERSION)
      set(SV_DOTNET_VERSION ${_v})
      set(SV_DOTNET_MAJOR_MINOR "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}")
      set(SV_DOTNET_RUNTIME_DIR "${CMAKE_MATCH_4}/${_v}")
    endif()
  endif()
endforeach()
if(SV_DOTNET_VERSION STREQUAL "")
  message(FATAL_ERROR "No Microsoft.NETCore.App runtime found by 'dotnet --list-runtimes'")
endif()
message(STATUS ".NET runtime: ${SV_DOTNET_VERSION} in ${SV_DOTNET_RUNTIME_DIR}")

set(SV_RUNTIME_BASE "${SV_STAGE}/runtime")
set(SV_NETCORE_DIR "${SV_RUNTIME_BASE}/netcore${SV_DOTNET_MAJOR_MINOR}")
set(SV_ASSEMBLY_BASE "${SV_STAGE}/assemblies")
set(SV_INTEROP_DIR "${SV_ASSEMBLY_BASE}/sheetvellum")
file(MAKE_DIRECTORY ${SV_NETCORE_DIR} ${SV_INTEROP_DIR})
file(GLOB _rt_files "${SV_DOTNET_RUNTIME_DIR}/*")
foreach(f IN LISTS _rt_files)
  get_filename_component(_name ${f} NAME)
  if(NOT EXISTS "${SV_NETCORE_DIR}/${_name}")
    file(CREATE_LINK ${f} "${SV_NETCORE_DIR}/${_name}" SYMBOLIC)
  endif()
endforeach()

# Every dotnet command of the build and of the tests, whatever the machine's settings, runs
# without the servers the SDK would otherwise leave running after it (the compiler server
# VBCSCompiler, MSBuild's reusable nodes and the MSBuild server): SV_DOTNET_TEST is the
# command for the tests, which get a temporary folder of their own; SV_DOTNET the command for
# builds and restores, whose SDK scratch (NuGetScratch*, .dotnet/shm, MSBuildTemp*,
# dotnet-sdk-advertising-temp) stays in this build folder's dotnet-tmp rather than the
# system's temporary folder; SV_DOTNET_ARGS the arguments that go with build, restore and test.
set(SV_DOTNET_TMP "${CMAKE_BINARY_DIR}/dotnet-tmp")
file(MAKE_DIRECTORY "${SV_DOTNET_TMP}")
set(_no_servers DOTNET_CLI_USE_MSBUILD_SERVER=0 MSBUILDDISABLENODEREUSE=1)
set(SV_DOTNET_TEST ${CMAKE_COMMAND} -E env ${_no_servers} ${DOTNET_EXECUTABLE})
set(SV_DOTNET ${CMAKE_COMMAND} -E env ${_no_servers} TMPDIR=${SV_DOTNET_TMP} ${DOTNET_EXECUTABLE})
set(SV_DOTNET_ARGS -nodeReuse:false -p:UseSharedCompilation=false)

# sv_add_dotnet_project(<target> <project> <output dir> <assembly> <comment> <sources...>):
# an ALL target that builds a .NET project with the SDK (Release) into a stage folder.
# The assembly is touched afterwards, so it stays newer than the sources even when the
# SDK finds nothing to rebuild.
function(sv_add_dotnet_project target project outdir assembly comment)
  add_custom_command(
    OUTPUT "${outdir}/${assembly}"
    COMMAND ${SV_DOTNET} build ${project} -c Release -o ${outdir} --nologo -v quiet -clp:ErrorsOnly
            ${SV_DOTNET_ARGS}
    COMMAND ${CMAKE_COMMAND} -E touch "${outdir}/${assembly}"
    DEPENDS ${ARGN}
    COMMENT "${comment}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS "${outdir}/${assembly}")
endfunction()
