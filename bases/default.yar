/*
  Default signature base of the VYR engine (libmorvex).

  Every *.yar / *.yara file in bases/ is one base file, loaded in name order, each in its own
  namespace (the file name); `include` is switched off. A file that does not compile is
  skipped whole and the others still load. Private rules are helpers and count as no virus.

  Rule metadata read by the engine:
    name       text shown for a finding; the rule identifier when absent.
    kind       "virus" (default when absent) or "suspicious". A suspicious finding is reported
               as such and is never cured.
    cure       how a virus is removed from its host:
                 "none"            not curable (default when absent)
                 "strip-appended"  the body is the last body_size bytes of the file: cut them off
                 "strip-prepended" the body is the first body_size bytes of the file: cut them off
    body_size  integer, bytes of the virus body; required by both strip methods (a strip
               method without a positive body_size means not curable).

  A cure is kept only when the rules find no virus in what remains (a file infected several
  times is stripped layer by layer); the file is then replaced in one step.
  A rule with a strip method must therefore pin its body exactly (a marker at a fixed place
  and a length check), so that the cut restores the host byte for byte.
*/

// The standard anti-virus test file: the 68-byte test string at the start of a file of at
// most 128 bytes, followed only by white space. Not curable: there is no host.
rule EICAR_Test_File
{
  meta:
    name = "EICAR-Test-File"
    kind = "virus"
    cure = "none"
  strings:
    $test = { 58 35 4F 21 50 25 40 41 50 5B 34 5C 50 5A 58 35 34 28 50 5E 29 37 43 43 29 37 7D 24
              45 49 43 41 52 2D 53 54 41 4E 44 41 52 44 2D 41 4E 54 49 56 49 52 55 53 2D 54 45 53
              54 2D 46 49 4C 45 21 24 48 2B 48 2A }
  condition:
    $test at 0 and filesize <= 128 and
    (filesize == 68 or
     for all i in (68 .. filesize - 1) :
       (uint8(i) == 0x20 or uint8(i) == 0x09 or uint8(i) == 0x0A or uint8(i) == 0x0D or
        uint8(i) == 0x1A))
}

// Demo family whose 64-byte body is appended to its host:
//   body[0..15]  "MORVEX-DEMO-TAIL"
//   body[16..19] the host's length, 32-bit little-endian (so it equals filesize - 64)
//   body[20..63] filler
rule Demo_Append
{
  meta:
    name = "Demo.Append"
    kind = "virus"
    cure = "strip-appended"
    body_size = 64
  strings:
    $marker = "MORVEX-DEMO-TAIL"
  condition:
    filesize >= 64 and $marker at filesize - 64 and uint32(filesize - 48) == filesize - 64
}

// Demo family whose 64-byte body is prepended to its host:
//   body[0..15]  "MORVEX-DEMO-HEAD"
//   body[16..19] the host's length, 32-bit little-endian (so it equals filesize - 64)
//   body[20..63] filler
rule Demo_Prepend
{
  meta:
    name = "Demo.Prepend"
    kind = "virus"
    cure = "strip-prepended"
    body_size = 64
  strings:
    $marker = "MORVEX-DEMO-HEAD"
  condition:
    filesize >= 64 and $marker at 0 and uint32(16) == filesize - 64
}
