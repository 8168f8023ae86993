rule broken { condition: }
