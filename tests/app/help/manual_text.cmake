# The manual PDF carries its chapters as real text (the font's glyphs, not boxes).
#   -DPDF=path/to/manual.pdf
execute_process(COMMAND pdftotext -enc UTF-8 "${PDF}" - RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pdftotext failed: ${err}")
endif()
foreach(chapter "偏振测量仪用户手册" "程序简介" "安装与连接仪器" "显示" "记录数据与截图" "长时间测量"
        "对准工具" "消光比（ER）测量" "配置文件与日志" "二次开发" "waveLength" "polarimeter.log")
  string(FIND "${text}" "${chapter}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the manual lacks \"${chapter}\"")
  endif()
endforeach()
