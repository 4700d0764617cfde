# cmake -DWIXL=... -DMSIBUILD=... -DVERSION=X.Y[.Z] -DEXE_DIR=... -DDOC_DIR=...
#       -DICON=... -DSOURCE_DIR=packaging/windows -DOUT=....msi -P msi.cmake
# Builds the installer: wixl from KOVA_Interface.wxs, then the user's PATH
# entry for kova.exe's folder, which wixl cannot describe: the Environment
# table ("=-PATH": set at install, removed at uninstall; "[~];" appends to
# what is there) and its two actions in InstallExecuteSequence, added with
# msibuild.
cmake_minimum_required(VERSION 3.25)
get_filename_component(out_dir ${OUT} DIRECTORY)
get_filename_component(out_name ${OUT} NAME)
file(MAKE_DIRECTORY ${out_dir})
set(tmp ${OUT}.tmp)
# wixl takes its sources by paths relative to the folder it runs in: the
# files are staged there.
set(stage ${OUT}.stage)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage}/bin ${stage}/doc)
file(COPY ${EXE_DIR}/KOVA_Interface.exe ${EXE_DIR}/kova.exe DESTINATION ${stage}/bin)
file(COPY ${DOC_DIR}/README-windows.txt DESTINATION ${stage}/doc)
file(COPY_FILE ${ICON} ${stage}/KOVA_Interface.ico)
execute_process(
  COMMAND ${WIXL} -a x64 -D Version=${VERSION} -D ExeDir=bin -D DocDir=doc -D IconFile=KOVA_Interface.ico
          -o ${tmp} ${SOURCE_DIR}/KOVA_Interface.wxs
  WORKING_DIRECTORY ${stage}
  RESULT_VARIABLE rc ERROR_VARIABLE err)
file(REMOVE_RECURSE ${stage})
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "wixl failed: ${err}")
endif()
# msibuild -i takes the table's file name as its name, from the folder it runs in.
foreach(step
    "-i;${SOURCE_DIR}/Environment.idt"
    "-q;INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('RemoveEnvironmentStrings', 3300)"
    "-q;INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('WriteEnvironmentStrings', 5200)")
  execute_process(COMMAND ${MSIBUILD} ${tmp} ${step} RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_VARIABLE err)
  if(NOT rc EQUAL 0)
    file(REMOVE ${tmp})
    message(FATAL_ERROR "msibuild ${step} failed: ${err}")
  endif()
endforeach()
file(RENAME ${tmp} ${OUT})
