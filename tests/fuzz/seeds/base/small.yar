rule r { strings: $a = "abc" nocase condition: $a and filesize < 100 }
