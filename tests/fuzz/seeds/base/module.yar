import "math"
rule e { meta: kind = "suspicious" condition: math.entropy(0, filesize) > 7 }
