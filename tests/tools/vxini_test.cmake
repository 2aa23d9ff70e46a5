# End-to-end tests of vxini, one group per run:
#   cmake -DVXINI=exe -DEMULATOR=a|b -DDATA=dir -DWORK=dir -DGROUP=name -P vxini_test.cmake
# EMULATOR (list items separated by "|") runs the Windows build under Wine. The tool always
# runs in WORK with relative file names, which both builds understand.
cmake_minimum_required(VERSION 3.20)

string(REPLACE "|" ";" EMU "${EMULATOR}")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

function(fail msg)
  message(SEND_ERROR "${msg}")
endfunction()

# Runs the tool; RC, OUT and ERR in the caller's scope. Each argument goes through a
# bracket argument, so backslashes at the end, ";" and empty arguments arrive unchanged
# (ARGN would join "\\" with the next argument).
function(vx)
  set(cmd "")
  foreach(item IN LISTS EMU)
    string(APPEND cmd " [==[${item}]==]")
  endforeach()
  string(APPEND cmd " [==[${VXINI}]==]")
  if(ARGC GREATER 0)
    math(EXPR last "${ARGC} - 1")
    foreach(i RANGE ${last})
      string(APPEND cmd " [==[${ARGV${i}}]==]")
    endforeach()
  endif()
  cmake_language(EVAL CODE "execute_process(COMMAND ${cmd} WORKING_DIRECTORY [==[${WORK}]==]
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)")
  set(RC "${rc}" PARENT_SCOPE)
  set(OUT "${out}" PARENT_SCOPE)
  set(ERR "${err}" PARENT_SCOPE)
endfunction()

function(run_set_str file key name value)
  vx("${file}" set-str "${key}" "${name}" "${value}")
  set(RC "${RC}" PARENT_SCOPE)
  set(OUT "${OUT}" PARENT_SCOPE)
  set(ERR "${ERR}" PARENT_SCOPE)
endfunction()

function(expect_ok what)
  if(NOT RC EQUAL 0)
    fail("${what}: exit ${RC}, stderr: ${ERR}")
  endif()
endfunction()

function(expect_rc what want)
  if(NOT RC EQUAL want)
    fail("${what}: exit ${RC}, wanted ${want}; stdout: ${OUT} stderr: ${ERR}")
  elseif(want GREATER 0 AND ERR STREQUAL "")
    fail("${what}: failed without a message on stderr")
  endif()
endfunction()

function(expect_out what want)
  expect_ok("${what}")
  if(NOT OUT STREQUAL want)
    fail("${what}: stdout\n[${OUT}]\nwanted\n[${want}]")
  endif()
endfunction()

function(copy_data name as)
  file(COPY_FILE "${DATA}/${name}" "${WORK}/${as}")
endfunction()

function(expect_same_bytes what a b)
  file(READ "${WORK}/${a}" ha HEX)
  file(READ "${b}" hb HEX)
  if(NOT ha STREQUAL hb)
    fail("${what}: ${a} differs\n got ${ha}\nwant ${hb}")
  endif()
endfunction()

function(expect_hex what file want)
  file(READ "${WORK}/${file}" h HEX)
  if(NOT h STREQUAL want)
    fail("${what}: ${file}\n got ${h}\nwant ${want}")
  endif()
endfunction()

# The binary example: root with integer A = 5, key K with boolean B = true.
set(example_bin_hex "0100000000"
    "000100000041020400000005000000"
    "01010000004b"
    "000100000042010100000001")
string(CONCAT example_bin_hex ${example_bin_hex})
# The same tree as a text file.
set(small_ini ";Automatically generated file. DO NOT MODIFY!!!\r\nA=5\r\n\r\n[K]\r\nB=true\r\n")

set(example_tree [[
Version (integer) = 3
[Options]
  Count (integer) = 5
  Enabled (boolean) = true
  Ratio (float) = 0.75
  Key (binary) = 0A FF
  Files (multi-string) = ["a", "b"]
  [Mail]
    Subject (string) = "x=y"
]])

# ---------------------------------------------------------------------------------------
if(GROUP STREQUAL "tree")
  file(READ "${DATA}/example.bin" h HEX)
  if(NOT h STREQUAL example_bin_hex)
    fail("fixture example.bin does not hold the binary example")
  endif()

  copy_data(example.ini example.ini)
  copy_data(example.bin example.bin)
  vx(example.ini tree)
  expect_out("tree of the text example" "${example_tree}")
  vx(--text example.ini tree)
  expect_out("tree with --text" "${example_tree}")

  set(bin_tree "A (integer) = 5\n[K]\n  B (boolean) = true\n")
  vx(example.bin tree)
  expect_out("tree of the binary example, detected" "${bin_tree}")
  vx(--binary example.bin tree)
  expect_out("tree with --binary" "${bin_tree}")

  vx(--simple example.ini tree)
  expect_out("flat tree" [[
Version (integer) = 3
[Options]
  Count (integer) = 5
  Enabled (boolean) = true
  Ratio (float) = 0.75
  Key (binary) = 0A FF
  Files (multi-string) = ["a", "b"]
[Options\Mail]
  Subject (string) = "x=y"
]])

  # Control bytes and quotes in strings stay visible; a binary file keeps them exactly.
  copy_data(example.bin esc.bin)
  run_set_str(esc.bin "\\" A "tab\there\r\nq\"b\\e")
  expect_ok("set-str with control bytes in a binary file")
  vx(esc.bin tree)
  expect_out("escaped string" "A (string) = \"tab\\there\\r\\nq\\\"b\\\\e\"\n[K]\n  B (boolean) = true\n")

  # A key that also holds a value shows both; an empty multi-string and binary show so.
  file(WRITE "${WORK}/mixed.ini" "V=1\r\n\r\n[V]\r\nW=2\r\nH=4B5A 0 \r\n")
  vx(mixed.ini tree)
  expect_out("key with a value of its own" "V (integer) = 1\n[V]\n  W (integer) = 2\n  H (binary) = (empty)\n")

# ---------------------------------------------------------------------------------------
elseif(GROUP STREQUAL "get")
  copy_data(example.ini example.ini)
  copy_data(example.bin example.bin)
  # file | key ("/" stands for the delimiter) | name | stdout
  set(cases
      "example.ini|/|Version|3\n"
      "example.ini|Options|Count|5\n"
      "example.ini|/Options/|Enabled|true\n"
      "example.ini|Options|Ratio|0.75\n"
      "example.ini|Options|Key|4B5A 2 0A FF \n"
      "example.ini|Options|Files|a\nb\n"
      "example.ini|/Options/Mail|Subject|x=y\n"
      "example.ini| options /MAIL|subject|x=y\n"
      "example.bin|/|A|5\n"
      "example.bin|K|B|true\n")
  foreach(c IN LISTS cases)
    string(REPLACE "|" ";" f "${c}")
    list(GET f 0 file)
    list(GET f 1 key)
    list(GET f 2 name)
    list(GET f 3 want)
    string(REPLACE "/" "\\" key "${key}")
    vx(${file} get "${key}" ${name})
    expect_out("get ${file} ${key} ${name}" "${want}")
  endforeach()

  foreach(missing "Options|Nope" "Nope|Count" "Options//Mail|Subject" "Options|Mail")
    string(REPLACE "/" "\\" f "${missing}")
    string(REPLACE "|" ";" f "${f}")
    vx(example.ini get ${f})
    expect_rc("get of missing ${missing}" 1)
  endforeach()
  expect_same_bytes("reads leave the file alone" example.ini "${DATA}/example.ini")

# ---------------------------------------------------------------------------------------
elseif(GROUP STREQUAL "set")
  copy_data(example.ini s.ini)
  vx(s.ini set-int Options Count 42)
  expect_ok("set-int existing")
  vx(s.ini set-int "\\" New -2147483648)
  expect_ok("set-int new root value")
  run_set_str(s.ini "Options\\Mail" Subject "hello world")
  expect_ok("set-str existing")
  run_set_str(s.ini "Options\\Mail\\Deep" Note "a \"quoted\" text")
  expect_ok("set-str in a new key")
  vx(s.ini get Options Count)
  expect_out("get after set-int" "42\n")
  vx(s.ini get "\\" New)
  expect_out("get of INT32_MIN" "-2147483648\n")
  vx(s.ini get "Options\\Mail\\Deep" Note)
  expect_out("get after set-str" "a \"quoted\" text\n")
  # Rewritten in its own format, values kept in place.
  string(CONCAT want ";Automatically generated file. DO NOT MODIFY!!!\r\nVersion=3\r\nNew=-2147483648\r\n"
         "\r\n[Options]\r\nCount=42\r\nEnabled=true\r\nRatio=0.75\r\nKey=4B5A 2 0A FF \r\nFiles[0]=a\r\nFiles[1]=b\r\n"
         "\r\n[Options\\Mail]\r\nSubject=hello world\r\n"
         "\r\n[Options\\Mail\\Deep]\r\nNote=a \"quoted\" text\r\n")
  file(WRITE "${WORK}/s.want" "${want}")
  expect_same_bytes("text file after set" s.ini "${WORK}/s.want")

  # A binary file stays binary and keeps any string exactly.
  copy_data(example.bin s.bin)
  vx(s.bin set-int K B 7)
  expect_ok("set-int in a binary file")
  run_set_str(s.bin "\\" A "x;y\r\nz")
  expect_ok("set-str in a binary file")
  vx(s.bin tree)
  expect_out("binary after set" "A (string) = \"x;y\\r\\nz\"\n[K]\n  B (integer) = 7\n")
  file(READ "${WORK}/s.bin" h HEX)
  string(SUBSTRING "${h}" 0 10 head)
  if(NOT head STREQUAL "0100000000")
    fail("s.bin is no longer a binary settings file: ${h}")
  endif()

  # Strings a text file would give back changed are refused, the file untouched.
  copy_data(example.ini r.ini)
  foreach(value "a;b" "one\ntwo" "cr\rhere" "0x1F" "TRUE")
    run_set_str(r.ini Options Note "${value}")
    expect_rc("set-str of a value text cannot hold" 1)
  endforeach()
  expect_same_bytes("refused set-str leaves the file" r.ini "${DATA}/example.ini")
  # Typed on reading, but the same text: accepted, with a note.
  run_set_str(r.ini Options Level "5")
  expect_ok("set-str of digits")
  if(NOT ERR MATCHES "integer")
    fail("set-str of digits should note the integer type: ${ERR}")
  endif()

  # delete: a value, a key with its subtree, never the root.
  copy_data(example.ini d.ini)
  vx(d.ini delete Options Files)
  expect_ok("delete value")
  vx(d.ini delete "Options\\Mail")
  expect_ok("delete key")
  vx(d.ini tree)
  expect_out("tree after delete" "Version (integer) = 3\n[Options]\n  Count (integer) = 5\n  Enabled (boolean) = true\n  Ratio (float) = 0.75\n  Key (binary) = 0A FF\n")
  file(SHA256 "${WORK}/d.ini" before)
  foreach(args "/" "Options|Nope" "Nope")
    string(REPLACE "/" "\\" a "${args}")
    string(REPLACE "|" ";" a "${a}")
    vx(d.ini delete ${a})
    expect_rc("delete of ${args}" 1)
  endforeach()
  file(SHA256 "${WORK}/d.ini" after)
  if(NOT before STREQUAL after)
    fail("failed delete changed the file")
  endif()

# ---------------------------------------------------------------------------------------
elseif(GROUP STREQUAL "convert")
  copy_data(example.ini example.ini)
  copy_data(example.bin example.bin)
  file(WRITE "${WORK}/small.ini" "${small_ini}")

  vx(small.ini convert small.bin --to binary)
  expect_ok("text to binary")
  expect_hex("text to binary gives the binary example" small.bin "${example_bin_hex}")
  vx(example.bin convert back.ini --to text)
  expect_ok("binary to text")
  expect_same_bytes("binary to text gives the text form" back.ini "${WORK}/small.ini")

  vx(example.ini convert e.bin --to binary)
  expect_ok("example to binary")
  vx(e.bin convert e.ini --to text)
  expect_ok("back to text")
  expect_same_bytes("text to binary to text" e.ini "${DATA}/example.ini")
  vx(e.bin convert e2.bin)
  expect_ok("binary to binary")
  expect_same_bytes("same format copy" e2.bin "${WORK}/e.bin")

  # Nested to flat and back. Flat text writes booleans as 1/0, read back as integers.
  vx(example.ini convert flat.ini --to-simple)
  expect_ok("nested to flat")
  vx(--simple flat.ini get "Options\\Mail" Subject)
  expect_out("flat key takes the whole name" "x=y\n")
  vx(--simple flat.ini get Options Enabled)
  expect_out("flat boolean" "1\n")
  vx(--simple flat.ini convert nested.ini --to-nested)
  expect_ok("flat to nested")
  string(REPLACE "Enabled (boolean) = true" "Enabled (integer) = 1" want "${example_tree}")
  vx(nested.ini tree)
  expect_out("nested again" "${want}")

  # The binary form keeps types, so the trip is exact there.
  vx(e.bin convert flat.bin --to-simple)
  expect_ok("binary nested to flat")
  vx(--simple flat.bin convert nested.bin --to-nested)
  expect_ok("binary flat to nested")
  expect_same_bytes("binary nested-flat-nested" nested.bin "${WORK}/e.bin")

  # A value the text reader would read as a new key is refused by a
  # convert to text, with the key and value named, and nothing is written.
  vx(e.bin set-str K v "a\n[Evil]\nx=1")
  expect_ok("binary holds any string")
  vx(e.bin convert evil.ini --to text)
  expect_rc("convert of a key-injecting value to text" 1)
  if(NOT ERR MATCHES "key \"\\\\K\" value \"v\"")
    fail("convert to text does not name the key and value: ${ERR}")
  endif()
  if(EXISTS "${WORK}/evil.ini")
    fail("refused convert wrote evil.ini")
  endif()

# ---------------------------------------------------------------------------------------
elseif(GROUP STREQUAL "errors")
  copy_data(example.ini example.ini)
  copy_data(embedded-zero.ini zero.ini)
  file(SHA256 "${WORK}/example.ini" sum_ini)

  # A missing file is reported and never created.
  foreach(args "tree" "get|K|N" "set-int|K|N|1" "set-str|K|N|v" "delete|K" "convert|out.bin|--to|binary")
    string(REPLACE "|" ";" a "${args}")
    vx(missing.ini ${a})
    expect_rc("missing file: ${args}" 1)
    if(EXISTS "${WORK}/missing.ini" OR EXISTS "${WORK}/out.bin")
      fail("missing file: ${args} wrote a file")
    endif()
  endforeach()

  # Malformed numbers: a usage error before the file is opened.
  foreach(value "12x" "2147483648" "-2147483649" "0x10" " 5" "5 " "+" "99999999999999999999")
    vx(example.ini set-int Options Count "${value}")
    expect_rc("set-int '${value}'" 2)
  endforeach()
  vx(example.ini set-int Options Count 2147483647)
  expect_ok("set-int INT32_MAX")
  vx(example.ini set-int Options Count 5)
  expect_ok("set-int back")
  file(SHA256 "${WORK}/example.ini" after)
  if(NOT after STREQUAL sum_ini)
    fail("example.ini changed")
  endif()

  # A binary file cut inside a size field: Load fails after key K was created, which
  # marks the tree modified. Nothing may be written, not even by the store's destructor.
  copy_data(example-cut.bin cut.bin)
  file(READ "${WORK}/cut.bin" h HEX)
  string(SUBSTRING "${example_bin_hex}" 0 70 want)
  if(NOT h STREQUAL want)
    fail("fixture example-cut.bin is not the first 35 bytes of the binary example")
  endif()
  foreach(args "tree" "get|K|B" "set-int|K|B|1" "set-str|K|A|v" "delete|K" "convert|cut.ini|--to|text")
    string(REPLACE "|" ";" a "${args}")
    vx(cut.bin ${a})
    expect_rc("truncated binary file: ${args}" 1)
    expect_same_bytes("truncated binary file: ${args}" cut.bin "${DATA}/example-cut.bin")
  endforeach()
  if(EXISTS "${WORK}/cut.ini")
    fail("convert of a truncated file wrote its output")
  endif()

  # zero.ini: "A=1" CR LF NUL "B=2" CR LF. Reading warns, writing is refused.
  vx(zero.ini tree)
  expect_out("tree of a text file with a NUL byte" "A (integer) = 1\n")
  if(NOT ERR MATCHES "NUL")
    fail("no warning about the NUL byte: ${ERR}")
  endif()
  vx(zero.ini set-int "\\" C 3)
  expect_rc("set-int on a text file with a NUL byte" 1)
  vx(zero.ini convert zero.bin --to binary)
  expect_rc("convert of a text file with a NUL byte" 1)
  expect_same_bytes("zero.ini untouched" zero.ini "${DATA}/embedded-zero.ini")
  if(EXISTS "${WORK}/zero.bin")
    fail("convert wrote zero.bin")
  endif()

  # A directory is no settings file; an output that cannot be created is an error.
  file(MAKE_DIRECTORY "${WORK}/adir")
  vx(adir tree)
  expect_rc("tree of a directory" 1)
  vx(example.ini convert nodir/out.ini)
  expect_rc("convert into a missing folder" 1)

  if(NOT EMU)
    vx(--registry "HKCU\\SOFTWARE\\VxIniTest" tree)
    expect_rc("registry in the native build" 1)
    if(NOT ERR MATCHES "Windows")
      fail("unclear message for --registry: ${ERR}")
    endif()
  endif()

# ---------------------------------------------------------------------------------------
elseif(GROUP STREQUAL "usage")
  vx(--help)
  expect_ok("--help")
  if(NOT OUT MATCHES "Usage: vxini")
    fail("--help prints no usage")
  endif()
  copy_data(example.ini f.ini)
  foreach(args "" "f.ini" "f.ini|bogus" "f.ini|get|K" "f.ini|tree|extra" "--binary|--text|f.ini|tree"
          "--frob|f.ini|tree" "f.ini|tree|--to|text" "f.ini|convert" "f.ini|convert|o|--to|xml"
          "f.ini|convert|o|--to-simple|--to-nested" "--registry|XX/Y|tree" "--registry|HKCU|tree"
          "--registry|HKCU/|tree" "--registry|HKCU/A|convert|o" "--registry|HKCU/A|--simple|tree"
          "--registry")
    string(REPLACE "/" "\\" a "${args}")
    string(REPLACE "|" ";" a "${a}")
    vx(${a})
    expect_rc("usage '${args}'" 2)
  endforeach()
  expect_same_bytes("usage errors leave the file" f.ini "${DATA}/example.ini")
  # "--" lets a value start with dashes; a negative number needs none.
  vx(f.ini set-int Options Count -7)
  expect_ok("negative number")
  run_set_str(f.ini Options Dash "--x")
  expect_rc("option-like value without --" 2)
  vx(f.ini set-str Options Dash -- --x)
  expect_ok("value after --")
  vx(f.ini get Options Dash)
  expect_out("value after --" "--x\n")

# ---------------------------------------------------------------------------------------
elseif(GROUP STREQUAL "registry")
  string(RANDOM LENGTH 8 ALPHABET 0123456789abcdef tag)
  set(reg "HKCU\\SOFTWARE\\VxIniTest-${tag}")
  vx(--registry "${reg}" set-int "\\" Count 5)
  expect_ok("registry set-int")
  vx(--registry "${reg}" set-str Options Subject "x=y")
  expect_ok("registry set-str")
  vx(--registry "${reg}" get "\\" Count)
  expect_out("registry get integer" "5\n")
  vx(--registry "${reg}" get Options Subject)
  expect_out("registry get string" "x=y\n")
  vx(--registry "${reg}" tree)
  expect_out("registry tree" "Count (integer) = 5\n[Options]\n  Subject (string) = \"x=y\"\n")
  vx(--registry "${reg}" get Options Nope)
  expect_rc("registry get of a missing value" 1)
  vx(--registry "${reg}" delete Options Subject)
  expect_ok("registry delete value")
  vx(--registry "${reg}" delete "\\")
  expect_ok("registry delete base key")
  vx(--registry "${reg}" tree)
  expect_out("registry key gone" "")
  vx(--registry "${reg}" delete "\\")
  expect_ok("registry cleanup")

else()
  fail("unknown test group '${GROUP}'")
endif()
