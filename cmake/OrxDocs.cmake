# The documentation installed beside the README, in the source tree's layout
# so that the relative links of the README and of the documents hold there
# too (scripts/check-doc-links.sh): the README, docs/ (the documents and the
# pictures they show, not the reference's template) and samples/ (the host
# programs and their README, not this tree's build file for them).
#
#   orx_doc_files   the files, relative to the source folder
#
# cmake/OrxInstall.cmake installs them under share/doc/orx, the Windows
# installer (platform/win32/installer) into its folder.
file(GLOB orx_doc_files RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/docs/*.md ${PROJECT_SOURCE_DIR}/docs/*.png
     ${PROJECT_SOURCE_DIR}/docs/*.svg ${PROJECT_SOURCE_DIR}/docs/*.jpg)
file(GLOB_RECURSE orx_sample_files RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/samples/*)
list(FILTER orx_sample_files EXCLUDE REGEX "(^|/)CMakeLists\\.txt$")
set(orx_doc_files README.md ${orx_doc_files} ${orx_sample_files})
list(SORT orx_doc_files)
