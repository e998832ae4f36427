# Shared by the embedding scripts (included in -P script mode).

# qf_hex_bytes(<path> <out_var>): the bytes of the file as "0x..," items, 24 to a line so that
# a generated file stays readable in a diff viewer; empty for an empty file.
function(qf_hex_bytes path out_var)
  file(READ "${path}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  string(REGEX REPLACE "((0x..,){24})" "\\1\n" hex "${hex}")
  set(${out_var} "${hex}" PARENT_SCOPE)
endfunction()

# qf_write_if_changed(<path> <text>): rewrites the file only on change, so that dependants do not
# rebuild for nothing.
function(qf_write_if_changed path text)
  if(EXISTS "${path}")
    file(READ "${path}" old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE "${path}" "${text}")
endfunction()
