# zv_generated_qrc(OUT_VAR PREFIX FOLDER FILES...): writes FOLDER/<prefix>.qrc listing
# FILES (made in FOLDER at build time) under the resource prefix PREFIX, and compiles it;
# OUT_VAR receives the source to hand to zv_add_resources.
function(zv_generated_qrc out_var prefix folder)
  set(entries "")
  foreach(file ${ARGN})
    string(APPEND entries "    <file>${file}</file>\n")
  endforeach()
  file(CONFIGURE OUTPUT ${folder}/${prefix}.qrc CONTENT
"<RCC>\n  <qresource prefix=\"/${prefix}\">\n${entries}  </qresource>\n</RCC>\n")
  qt5_add_resources(rcc_sources ${folder}/${prefix}.qrc)
  set(${out_var} ${rcc_sources} PARENT_SCOPE)
endfunction()
