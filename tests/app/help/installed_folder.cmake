# Installs the build into a fresh prefix, checks the program folder, builds the SDK
# example from it, samples a simulated instrument with it, and runs the help window's
# link test from the installed folder.
#   -DBUILD_DIR -DPREFIX -DSIMRUN -DHELP_TEST -DPROGRAMS="Tolvar;..." -DEXAMPLE_CFLAGS
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
endfunction()
function(expect_file path)
  if(NOT EXISTS "${PREFIX}/${path}" OR IS_DIRECTORY "${PREFIX}/${path}")
    message(FATAL_ERROR "missing from the installed folder: ${path}")
  endif()
endfunction()

file(REMOVE_RECURSE "${PREFIX}")
run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}")

foreach(file ${PROGRAMS} libZentrovar.so libZentrovar.so.1 font.ttf "help/偏振测量仪用户手册.pdf"
        help/SDK/zentrovar.h help/SDK/libZentrovar.so help/SDK/read_polarisation.c help/SDK/Makefile
        share/applications/tolvar.desktop)
  expect_file("${file}")
endforeach()

file(READ "${PREFIX}/lib/udev/rules.d/60-polarimeter.rules" rule)
string(FIND "${rule}"
  "SUBSYSTEM==\"usb\", ATTR{idVendor}==\"4306\", ATTR{idProduct}==\"5743\", TAG+=\"uaccess\"\n" at)
if(at LESS 0)
  message(FATAL_ERROR "udev rule not as expected:\n${rule}")
endif()

file(READ "${PREFIX}/share/applications/tolvar.desktop" launcher)
foreach(line "Exec=\"${PREFIX}/Tolvar\"" "Path=${PREFIX}\n")
  string(FIND "${launcher}" "${line}" at)
  if(at LESS 0)
    message(FATAL_ERROR "launcher lacks ${line}:\n${launcher}")
  endif()
endforeach()

# The manual is a PDF with pages.
file(READ "${PREFIX}/help/偏振测量仪用户手册.pdf" head LIMIT 5 HEX)
if(NOT head STREQUAL "255044462d")
  message(FATAL_ERROR "the manual is no PDF")
endif()

# The example builds from the installed SDK alone and samples an instrument.
run(make -C "${PREFIX}/help/SDK" "CFLAGS=-O2 -Wall -Werror ${EXAMPLE_CFLAGS}")
execute_process(COMMAND "${SIMRUN}" -n 1 -- ./read_polarisation 1 1550
  WORKING_DIRECTORY "${PREFIX}/help/SDK"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "device [0-9]+: serial SIM0000001" OR NOT out MATCHES "[1-9][0-9]* records")
  message(FATAL_ERROR "the SDK example did not sample (${rc}):\n${out}\n${err}")
endif()

# The help window, run from the program folder, opens files that are there.
get_filename_component(help_name "${HELP_TEST}" NAME)
file(COPY "${HELP_TEST}" DESTINATION "${PREFIX}")
run("${PREFIX}/${help_name}" --installed --gtest_filter=*Installed*:*Links*)
file(REMOVE "${PREFIX}/${help_name}")
