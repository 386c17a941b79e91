# cmake -DDIR=<folder> -DMODE=fresh|check -P temp_folder.cmake: makes DIR anew (fresh), or
# removes it, failing with the names of what the C# tests left in it (check). Their own
# folders and files all start with "sv"; the SDK's scratch folders beside them are not theirs.
if(MODE STREQUAL "fresh")
  file(REMOVE_RECURSE "${DIR}")
  file(MAKE_DIRECTORY "${DIR}")
elseif(MODE STREQUAL "check")
  file(GLOB _left RELATIVE "${DIR}" "${DIR}/sv*")
  file(REMOVE_RECURSE "${DIR}")
  if(_left)
    list(JOIN _left ", " _names)
    message(FATAL_ERROR "The C# tests left behind in ${DIR}: ${_names}")
  endif()
else()
  message(FATAL_ERROR "MODE must be fresh or check")
endif()
