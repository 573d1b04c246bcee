# Empties the folders the fuzz tests write to, so that every test run starts
# from the seeds alone: cmake -DDIRS=a,b -P fresh.cmake
string(REPLACE "," ";" _dirs "${DIRS}")
foreach(_dir ${_dirs})
  file(REMOVE_RECURSE ${_dir})
  file(MAKE_DIRECTORY ${_dir})
endforeach()
