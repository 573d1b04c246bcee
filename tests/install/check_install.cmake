# Installs the build in BUILD_DIR into a fresh prefix under WORK_DIR, checks
# that both programs, the manual pages (compressed), the shell completions,
# the copyright and the changelog are where a prefix puts them, that both
# programs run, and that each page renders without a warning: through groff
# at its strictest, and through man, found by name under the prefix as a
# user would find it.

string(RANDOM LENGTH 8 tag)
set(prefix "${WORK_DIR}/install-${tag}")
file(REMOVE_RECURSE "${prefix}")

function(fail why)
  file(REMOVE_RECURSE "${prefix}")
  message(FATAL_ERROR "${why}")
endfunction()

# Runs a command that must succeed and write nothing on standard error; its
# output is left in `out`.
function(check)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
    fail("${ARGN}: status ${rc}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

check(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")

set(program "${prefix}/bin/mossgrove-tarnel")
set(sim "${prefix}/bin/tarnel-sim")
set(page "${prefix}/share/man/man1/mossgrove-tarnel.1.gz")
set(sim_page "${prefix}/share/man/man1/tarnel-sim.1.gz")
set(doc "${prefix}/share/doc/mossgrove-tarnel")
set(bash_dir "${prefix}/share/bash-completion/completions")
set(zsh_dir "${prefix}/share/zsh/vendor-completions")
foreach(f "${program}" "${sim}" "${page}" "${sim_page}" "${doc}/copyright" "${doc}/changelog.gz"
          "${bash_dir}/mossgrove-tarnel" "${bash_dir}/tarnel-sim" "${zsh_dir}/_mossgrove-tarnel" "${zsh_dir}/_tarnel-sim")
  if(NOT EXISTS "${f}")
    fail("not installed: ${f}")
  endif()
endforeach()

check("${program}" -version)
if(NOT out STREQUAL "mossgrove-tarnel 1.0.0\n")
  fail("the installed program says: ${out}")
endif()

# The simulator's help goes to standard error, as the flag library's does.
execute_process(COMMAND "${sim}" --help RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT err MATCHES "\nUsage:\n")
  fail("the installed simulator's --help: status ${rc}\n${out}${err}")
endif()

check(gzip -dc "${page}" COMMAND groff -man -Tutf8 -ww -z)
check(${CMAKE_COMMAND} -E env MANWIDTH=80 MAN_KEEP_FORMATTING= man --warnings -M "${prefix}/share/man" mossgrove-tarnel)
foreach(section "NAME" "SYNOPSIS" "DESCRIPTION" "OPTIONS" "KEYS" "ENVIRONMENT" "EXIT STATUS" "EXAMPLES")
  if(NOT out MATCHES "\n${section}\n")
    fail("the page has no ${section} section:\n${out}")
  endif()
endforeach()

check(gzip -dc "${sim_page}" COMMAND groff -man -Tutf8 -ww -z)
check(${CMAKE_COMMAND} -E env MANWIDTH=80 MAN_KEEP_FORMATTING= man --warnings -M "${prefix}/share/man" tarnel-sim)
foreach(section "NAME" "SYNOPSIS" "DESCRIPTION" "WHAT A CLIENT GETS" "OPTIONS" "RECORDINGS" "EXIT STATUS"
                "EXAMPLES")
  if(NOT out MATCHES "\n${section}\n")
    fail("tarnel-sim's page has no ${section} section:\n${out}")
  endif()
endforeach()

# The installed bash file finds its sibling, as bash-completion loads it.
check(bash --norc -c "source '${bash_dir}/tarnel-sim' && complete -p tarnel-sim")
if(NOT out STREQUAL "complete -F _tarnel_sim tarnel-sim\n")
  fail("the installed tarnel-sim completion says: ${out}")
endif()

file(REMOVE_RECURSE "${prefix}")
