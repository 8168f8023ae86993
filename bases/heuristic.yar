/*
  Heuristic base of the VYR engine (libmorvex).

  These rules do not name a virus: they find what malicious programs tend to do. Each one
  carries `heuristic`, which decides when the engine listens to it:
    heuristic = "analyser"   only with the heuristic analyser on
    heuristic = "redundant"  only with the redundant scan on as well
  A heuristic rule's finding is always suspicious and never cured, whatever `kind` and `cure`
  say. A rule's `name` is the text shown for a finding.

  Executables are read field by field with uint8/uint16/uint32 instead of the pe and elf
  modules: a module imported by any rule parses every scanned file in every mode (the elf
  module walks whole symbol tables), even while these rules are switched off. Header tables
  whose size comes from the file are bounded before they are walked, so that a crafted
  header cannot make a rule loop for long.
  Only little-endian executables are looked at: that is what this platform runs.
*/

// ---------------------------------------------------------------------------------------------
// Heuristic analyser
// ---------------------------------------------------------------------------------------------

// A PE program whose entry point lies in its last section, and that section is writable.
// Appending viruses add their code to the last section, make it writable (they unpack or
// patch themselves there) and point the entry at it; compilers put code in a read-only
// section that is rarely the last one.
rule Heur_PE_EntryInWritableLastSection
{
  meta:
    name = "Heur.PE.EntryInWritableLastSection"
    heuristic = "analyser"
  condition:
    uint16(0) == 0x5A4D and uint32(uint32(0x3C)) == 0x00004550 and
    for any nt in (uint32(0x3C)) : (
      uint16(nt + 6) >= 1 and uint16(nt + 6) <= 96 and
      // the last entry of the section table, which follows the optional header
      for any last in (nt + 24 + uint16(nt + 20) + (uint16(nt + 6) - 1) * 40) : (
        uint32(last + 36) & 0x80000000 != 0 and  // IMAGE_SCN_MEM_WRITE
        for any entry in (uint32(nt + 40)) : (
          entry != 0 and entry >= uint32(last + 12) and
          (entry < uint32(last + 12) + uint32(last + 8) or
           entry < uint32(last + 12) + uint32(last + 16))
        )
      )
    )
}

// An ELF program whose entry point lies in a writable loadable segment. Linkers put the
// entry in a read-only, executable segment; a writable one at the entry is where segment
// infectors and self-modifying droppers place their code.
rule Heur_ELF64_EntryInWritableSegment
{
  meta:
    name = "Heur.ELF.EntryInWritableSegment"
    heuristic = "analyser"
  condition:
    uint32(0) == 0x464C457F and uint8(4) == 2 and uint8(5) == 1 and
    uint16(0x36) == 56 and uint16(0x38) >= 1 and uint16(0x38) <= 256 and uint32(0x24) == 0 and
    for any entry in (uint32(0x18) | uint32(0x1C) << 32) : (
      for any i in (0 .. uint16(0x38) - 1) : (
        for any ph in (uint32(0x20) + i * 56) : (
          uint32(ph) == 1 and uint32(ph + 4) & 2 != 0 and  // PT_LOAD, PF_W
          entry >= (uint32(ph + 0x10) | uint32(ph + 0x14) << 32) and
          entry < (uint32(ph + 0x10) | uint32(ph + 0x14) << 32) +
                  (uint32(ph + 0x28) | uint32(ph + 0x2C) << 32)
        )
      )
    )
}

rule Heur_ELF32_EntryInWritableSegment
{
  meta:
    name = "Heur.ELF.EntryInWritableSegment"
    heuristic = "analyser"
  condition:
    uint32(0) == 0x464C457F and uint8(4) == 1 and uint8(5) == 1 and
    uint16(0x2A) == 32 and uint16(0x2C) >= 1 and uint16(0x2C) <= 256 and
    for any entry in (uint32(0x18)) : (
      for any i in (0 .. uint16(0x2C) - 1) : (
        for any ph in (uint32(0x1C) + i * 32) : (
          uint32(ph) == 1 and uint32(ph + 0x18) & 2 != 0 and  // PT_LOAD, PF_W
          entry >= uint32(ph + 8) and entry < uint32(ph + 8) + uint32(ph + 0x14)
        )
      )
    )
}

// A shell command that downloads a script and runs it at once, unseen:
// curl URL | sh, wget -O- URL | bash, sh -c "$(curl URL)", bash <(wget -qO- URL).
// Only whole command lines count (the downloader starts the line, after blanks or sudo),
// which keeps prose that quotes such a line from counting; so does a Markdown code fence in
// the file: documentation shows install commands, it does not run them.
rule Heur_Script_DownloadExec
{
  meta:
    name = "Heur.Script.DownloadExec"
    heuristic = "analyser"
  strings:
    $curl_pipe = /(^|\n)[ \t]*(sudo[ \t]+)?curl[ \t][^\n|;&]{0,400}\|[ \t]*(sudo[ \t]+)?(\/usr)?(\/bin\/)?(ba|da|z|k)?sh([ \t]|\n|$)/
    $wget_pipe = /(^|\n)[ \t]*(sudo[ \t]+)?wget[ \t][^\n|;&]{0,400}(-q?O[ \t]?-|--output-document=-|-O[ \t]?\/dev\/stdout)[^\n|;&]{0,400}\|[ \t]*(sudo[ \t]+)?(\/usr)?(\/bin\/)?(ba|da|z|k)?sh([ \t]|\n|$)/
    $sh_c_subst = /(^|\n)[ \t]*(sudo[ \t]+)?(\/usr)?(\/bin\/)?(ba|da|z|k)?sh[ \t]+-c[ \t]+"\$\((curl|wget)[ \t]/
    $sh_proc_subst = /(^|\n)[ \t]*(sudo[ \t]+)?(\/usr)?(\/bin\/)?(ba|da|z|k)?sh[ \t]+<\((curl|wget)[ \t]/
    $markdown_fence = /(^|\n)[ \t]*```/
  condition:
    any of ($curl_pipe, $wget_pipe, $sh_c_subst, $sh_proc_subst) and not $markdown_fence
}

// PowerShell that downloads text and runs it as code:
// IEX (New-Object Net.WebClient).DownloadString(URL), ...DownloadString(URL) | iex,
// iwr URL | iex.
rule Heur_PowerShell_DownloadExec
{
  meta:
    name = "Heur.PowerShell.DownloadExec"
    heuristic = "analyser"
  strings:
    $iex_first = /(^|[^A-Za-z0-9_-])(iex|Invoke-Expression)[ \t]*[(;]?[^\n]{0,200}\.Download(String|Data)[ \t]*\(/ nocase
    $iex_after = /\.Download(String|Data)[ \t]*\([^\n]{0,400}\|[ \t]*(iex|Invoke-Expression)([^A-Za-z0-9_-]|$)/ nocase
    $web_pipe = /(^|[^A-Za-z0-9_-])(iwr|irm|Invoke-WebRequest|Invoke-RestMethod)[ \t][^\n|]{0,400}\|[ \t]*(iex|Invoke-Expression)([^A-Za-z0-9_-]|$)/ nocase
  condition:
    any of them
}

// A desktop autostart (or any desktop) entry whose Exec starts a program from a temporary
// folder: nothing installed lives there, but droppers do.
rule Heur_Autostart_DesktopFromTemp
{
  meta:
    name = "Heur.Autostart.DesktopFromTemp"
    heuristic = "analyser"
  strings:
    $group = "[Desktop Entry]"
    // the program: first word of Exec, or the command a shell or env is told to run
    $exec = /\n[ \t]*(Try)?Exec[ \t]*=[ \t]*("?((\/usr)?\/bin\/)?(env[ \t]+([A-Za-z_][A-Za-z0-9_]*=[^ \t\n]*[ \t]+)*|(ba|da|z)?sh[ \t]+-c[ \t]+["']?))?"?(\/tmp|\/var\/tmp|\/dev\/shm)\//
  condition:
    $group and $exec
}

// A systemd unit whose service starts a program from a temporary folder.
rule Heur_Autostart_SystemdFromTemp
{
  meta:
    name = "Heur.Autostart.SystemdFromTemp"
    heuristic = "analyser"
  strings:
    $group = "[Service]"
    // ExecStart=, ExecStartPre=, ... with the -@:+! prefixes systemd allows
    $exec = /\n[ \t]*Exec(Start|StartPre|StartPost|Reload|Stop|StopPost|Condition)[ \t]*=[ \t]*[-@:+!]*[ \t]*(((\/usr)?\/bin\/)?(env[ \t]+([A-Za-z_][A-Za-z0-9_]*=[^ \t\n]*[ \t]+)*|(ba|da|z)?sh[ \t]+-c[ \t]+["']?))?(\/tmp|\/var\/tmp|\/dev\/shm)\//
  condition:
    $group and $exec
}

// A crontab line (five time fields or an @ schedule, then an optional user field as in
// /etc/crontab and /etc/cron.d) that runs a program from a temporary folder.
rule Heur_Autostart_CronFromTemp
{
  meta:
    name = "Heur.Autostart.CronFromTemp"
    heuristic = "analyser"
  strings:
    $line = /(^|\n)[ \t]*(@(reboot|yearly|annually|monthly|weekly|daily|hourly|midnight)|([0-9*][0-9*\/,-]*[ \t]+){4}[0-9A-Za-z*][0-9A-Za-z*\/,-]*)[ \t]+([a-z_][a-z0-9_-]*[ \t]+)?(((\/usr)?\/bin\/)?(ba|da|z)?sh[ \t]+(-c[ \t]+)?["']?)?(\/tmp|\/var\/tmp|\/dev\/shm)\//
  condition:
    $line
}

// ---------------------------------------------------------------------------------------------
// Redundant scan: a deeper look that costs more and trusts less
// ---------------------------------------------------------------------------------------------

// The virus signatures pin each family's marker at the one place of an intact infection,
// with a length check, because a cure cuts there. A body that was damaged, moved, or
// infected again after more data was appended still carries the family's marker elsewhere:
// not curable, but not to be missed either. Where the exact signature matches, the virus
// finding outranks these.
rule Heur_Variant_Demo_Append
{
  meta:
    name = "Heur.Variant.Demo.Append"
    heuristic = "redundant"
  strings:
    $marker = "MORVEX-DEMO-TAIL"
  condition:
    $marker
}

rule Heur_Variant_Demo_Prepend
{
  meta:
    name = "Heur.Variant.Demo.Prepend"
    heuristic = "redundant"
  strings:
    $marker = "MORVEX-DEMO-HEAD"
  condition:
    $marker
}

// The anti-virus test string inside a larger file, where the exact signature (the test file
// alone) does not look.
rule Heur_Variant_EICAR
{
  meta:
    name = "Heur.Variant.EICAR-Test-File"
    heuristic = "redundant"
  strings:
    $test = "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*"
  condition:
    $test
}

// An ELF program whose entry point lies in the last of several loadable segments. Linkers
// put code before data, so the entry sits in an early segment; segment infectors turn a
// note header (which follows the loadable ones) into a new loadable segment at the end and
// move the entry there.
rule Heur_ELF64_EntryInLastSegment
{
  meta:
    name = "Heur.ELF.EntryInLastSegment"
    heuristic = "redundant"
  condition:
    uint32(0) == 0x464C457F and uint8(4) == 2 and uint8(5) == 1 and
    uint16(0x36) == 56 and uint16(0x38) >= 2 and uint16(0x38) <= 64 and uint32(0x24) == 0 and
    for any entry in (uint32(0x18) | uint32(0x1C) << 32) : (
      for any i in (1 .. uint16(0x38) - 1) : (
        for any ph in (uint32(0x20) + i * 56) : (
          uint32(ph) == 1 and
          entry >= (uint32(ph + 0x10) | uint32(ph + 0x14) << 32) and
          entry < (uint32(ph + 0x10) | uint32(ph + 0x14) << 32) +
                  (uint32(ph + 0x28) | uint32(ph + 0x2C) << 32) and
          // another loadable segment comes before it, none after it
          for any j in (0 .. i - 1) : (uint32(uint32(0x20) + j * 56) == 1) and
          for all k in (0 .. uint16(0x38) - 1) : (k <= i or uint32(uint32(0x20) + k * 56) != 1)
        )
      )
    )
}

// A script that decodes hidden text and runs it: ... | base64 -d | sh.
rule Heur_Script_EncodedExec
{
  meta:
    name = "Heur.Script.EncodedExec"
    heuristic = "redundant"
  strings:
    $decode_pipe = /base64[ \t]+(-d|--decode|-D)[ \t]*[^\n|;&]{0,200}\|[ \t]*(sudo[ \t]+)?(\/usr)?(\/bin\/)?(ba|da|z|k)?sh([ \t]|\n|$)/
  condition:
    $decode_pipe
}
