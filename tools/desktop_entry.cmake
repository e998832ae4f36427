# Included by `cmake --install` (cmake/Install.cmake) for qf_write_desktop_entry.
#
# qf_write_desktop_entry(PREFIX <prefix> BINDIR <bindir> TEMPLATE <file> ENTRY <file>
#                        NAME <text> COMMENT <text> APP_ID <id>)
# Writes the desktop entry ENTRY from TEMPLATE for the program installed in BINDIR (as it is when
# absolute, under PREFIX when not, as install(TARGETS) places it), which Exec names by its
# absolute path as the system resolves it, quoted. A path that this install does not write into
# the entry is a fatal error: one that is not UTF-8 text or holds a control character, a "\" or
# a "%".
function(qf_write_desktop_entry)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "PREFIX;BINDIR;TEMPLATE;ENTRY;NAME;COMMENT;APP_ID" "")
  if(IS_ABSOLUTE "${arg_BINDIR}")
    set(program "${arg_BINDIR}/quillforge")
  else()
    set(program "${arg_PREFIX}/${arg_BINDIR}/quillforge")
  endif()
  # A relative prefix is taken from the folder the install runs in, as install(FILES) takes it.
  cmake_path(ABSOLUTE_PATH program BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  _qf_resolve_dot_dots("${program}" program)

  _qf_refuse_unwritable_path("${program}")
  # Exec's quoting: inside double quotes a backslash goes before ", ` and $ (and \, which the
  # path does not hold); then the value's own escape of \, as the key is a string.
  set(quoted "${program}")
  foreach(reserved "\"" "`" "$")
    string(REPLACE "${reserved}" "\\${reserved}" quoted "${quoted}")
  endforeach()
  string(REPLACE "\\" "\\\\" exec "\"${quoted}\"")

  set(NAME "${arg_NAME}")
  set(COMMENT "${arg_COMMENT}")
  set(APP_ID "${arg_APP_ID}")
  configure_file("${arg_TEMPLATE}" "${arg_ENTRY}" @ONLY)
endfunction()

# The absolute path `path` with its "." and ".." as the kernel resolves them, which is where
# install(FILES) and install(TARGETS) put what they copy: a ".." goes up from the folder the path
# has reached, so after a symbolic link from the link's target, not from beside the link as a
# normalisation of the text would. A folder not there yet is one the install makes, and a link
# that no ".." follows stays as written.
function(_qf_resolve_dot_dots path out)
  set(resolved "")
  set(rest "${path}/")
  # Text functions only: the path may hold a ";", which list functions would take apart.
  while(NOT rest STREQUAL "")
    string(FIND "${rest}" "/" slash)
    string(SUBSTRING "${rest}" 0 ${slash} name)
    math(EXPR slash "${slash} + 1")
    string(SUBSTRING "${rest}" ${slash} -1 rest)
    if(name STREQUAL ".." AND IS_SYMLINK "${resolved}")
      file(REAL_PATH "${resolved}" resolved)
    endif()
    if(name STREQUAL "..")
      string(FIND "${resolved}" "/" last REVERSE)
      string(SUBSTRING "${resolved}" 0 ${last} resolved)
    elseif(NOT name STREQUAL "" AND NOT name STREQUAL ".")
      string(APPEND resolved "/${name}")
    endif()
  endwhile()
  set(${out} "${resolved}" PARENT_SCOPE)
endfunction()

# The bytes of the regular expressions below, which cannot be written as escapes.
function(_qf_bytes)
  foreach(code IN LISTS ARGN)
    string(ASCII ${code} byte)
    set(b${code} "${byte}" PARENT_SCOPE)
  endforeach()
endfunction()

function(_qf_refuse_unwritable_path path)
  _qf_bytes(1 31 127 128 143 144 159 160 191 194 223 224 225 236 237 238 239 240 241 243 244)
  set(tail "[${b128}-${b191}]")
  # UTF-8 as RFC 3629 has it: no overlong forms, no surrogates, nothing above U+10FFFF.
  set(utf8 "^([${b1}-${b127}]|[${b194}-${b223}]${tail}|${b224}[${b160}-${b191}]${tail}")
  string(APPEND utf8 "|[${b225}-${b236}]${tail}${tail}|${b237}[${b128}-${b159}]${tail}")
  string(APPEND utf8 "|[${b238}-${b239}]${tail}${tail}|${b240}[${b144}-${b191}]${tail}${tail}")
  string(APPEND utf8 "|[${b241}-${b243}]${tail}${tail}${tail}|${b244}[${b128}-${b143}]${tail}${tail})*$")
  # C0 and DEL, then C1 (U+0080 to U+009F) in its UTF-8 form.
  set(control "[${b1}-${b31}${b127}]|${b194}[${b128}-${b159}]")

  # What the messages show of a tab, a carriage return or a line feed.
  string(REPLACE "\t" "\\t" shown "${path}")
  string(REPLACE "\r" "\\r" shown "${shown}")
  string(REPLACE "\n" "\\n" shown "${shown}")
  set(refused "the program's path \"${shown}\"")
  set(unwritten "which this install does not write into its desktop entry")
  if(NOT path MATCHES "${utf8}")
    message(FATAL_ERROR "${refused} is not UTF-8 text, the only text this install writes into "
      "its desktop entry; nothing was installed")
  elseif(path MATCHES "${control}")
    message(FATAL_ERROR "${refused} holds a control character, ${unwritten}; nothing was "
      "installed")
  endif()
  string(FIND "${path}" "\\" backslash)
  if(NOT backslash EQUAL -1)
    message(FATAL_ERROR "${refused} holds a \\, ${unwritten} (CMake would install elsewhere, "
      "taking it for a /); nothing was installed")
  elseif(path MATCHES "%")
    message(FATAL_ERROR "${refused} holds a %, ${unwritten} (desktops look for the program "
      "before they undo the entry's %%, and would not find it); nothing was installed")
  endif()
endfunction()
