# The installer of this Windows build (target `installer`, not part of the
# default build): ORX-<version>-x64-setup.exe or -x86-setup.exe in the build
# folder, made by NSIS from ORX.nsi.
find_program(ORX_MAKENSIS makensis)
if(ORX_MAKENSIS AND TARGET ORX AND TARGET orx-password-digest AND TARGET orx-handler-server
   AND TARGET orx-handler-sim AND TARGET orx-board-server AND TARGET OrxConsole AND TARGET orx-gem)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(orx_installer_arch x64)
  else()
    set(orx_installer_arch x86)
  endif()
  set(orx_installer ${CMAKE_BINARY_DIR}/ORX-${PROJECT_VERSION}-${orx_installer_arch}-setup.exe)
  # The README with docs/ and samples/ beside it (cmake/OrxDocs.cmake): the
  # lines that install them and the uninstaller's that remove them, each
  # file by name, written for ORX.nsi to include.
  include(${PROJECT_SOURCE_DIR}/cmake/OrxDocs.cmake)
  set(orx_docs_nsh ${CMAKE_BINARY_DIR}/installer-docs.nsh)
  set(install_lines "")
  set(uninstall_lines "")
  set(doc_dirs "")
  set(out_dir "-")
  set(doc_sources "")
  foreach(f ${orx_doc_files})
    get_filename_component(dir ${f} DIRECTORY)
    string(REPLACE "/" "\\" win_f "${f}")
    string(REPLACE "/" "\\" win_dir "${dir}")
    if(NOT dir STREQUAL out_dir)
      set(out_dir "${dir}")
      if(dir STREQUAL "")
        string(APPEND install_lines "  SetOutPath \"$INSTDIR\"\n")
      else()
        string(APPEND install_lines "  SetOutPath \"$INSTDIR\\${win_dir}\"\n")
        # Each folder and the folders it is in, for the uninstaller.
        set(up "${dir}")
        while(NOT up STREQUAL "")
          list(APPEND doc_dirs "${up}")
          get_filename_component(up "${up}" DIRECTORY)
        endwhile()
      endif()
    endif()
    string(APPEND install_lines "  File \"${PROJECT_SOURCE_DIR}/${f}\"\n")
    string(APPEND uninstall_lines "  Delete \"$INSTDIR\\${win_f}\"\n")
    list(APPEND doc_sources ${PROJECT_SOURCE_DIR}/${f})
  endforeach()
  # A folder after the folders in it.
  list(REMOVE_DUPLICATES doc_dirs)
  list(SORT doc_dirs ORDER DESCENDING)
  foreach(dir ${doc_dirs})
    string(REPLACE "/" "\\" win_dir "${dir}")
    string(APPEND uninstall_lines "  RMDir \"$INSTDIR\\${win_dir}\"\n")
  endforeach()
  file(CONFIGURE OUTPUT ${orx_docs_nsh} CONTENT
"; Made by platform/win32/installer/installer.cmake from cmake/OrxDocs.cmake.
!macro OrxDocsInstall
@install_lines@  SetOutPath \"$INSTDIR\"
!macroend
!macro OrxDocsUninstall
@uninstall_lines@!macroend
" @ONLY)
  add_custom_command(OUTPUT ${orx_installer}
    COMMAND ${ORX_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DARCH=${orx_installer_arch}
            -DBINDIR=${CMAKE_BINARY_DIR}/bin -DSRCDIR=${PROJECT_SOURCE_DIR}
            -DOUTFILE=${orx_installer} -DDOCS=${orx_docs_nsh} ${CMAKE_CURRENT_LIST_DIR}/ORX.nsi
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/ORX.nsi ${orx_docs_nsh} ORX orx-password-digest
            orx-handler-server orx-handler-sim orx-board-server OrxConsole orx-gem ${doc_sources}
            ${PROJECT_SOURCE_DIR}/control/ORX.idl
    COMMENT "Installer ORX-${PROJECT_VERSION}-${orx_installer_arch}-setup.exe")
  add_custom_target(installer DEPENDS ${orx_installer})
endif()
