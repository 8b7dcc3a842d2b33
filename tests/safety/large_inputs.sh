#!/usr/bin/env bash
# Large and strange input: a sparse document over 4 GiB edited near its end
# (positions past 32 bits), both by rename and in place; a path of 10,000
# elements; arguments at the system's length limit and made of odd bytes.
source "$(dirname "$0")/common.sh"

# 1. Over 4 GiB, the element after the 4 GiB mark.
big="$scratch/big.xml"
offset=$((4 * 1024 * 1024 * 1024 + 12345))
tail_text=$'<r>\n<a>old</a>\n</r>\n'
for mode in inplace rename; do
  rm -f "$big" "$scratch/big-link.xml"
  truncate -s "$offset" "$big"
  printf '%s' "$tail_text" >> "$big"
  [ "$mode" = inplace ] && ln "$big" "$scratch/big-link.xml"
  "$tool" -i "$big" -x /r/a -t "new" || fail "$mode: 4 GiB edit failed"
  size=$(stat -c %s "$big")
  [ "$size" -eq $((offset + ${#tail_text})) ] || fail "$mode: size is $size"
  got=$(tail -c "${#tail_text}" "$big")
  [ "$got" = $'<r>\n<a>new</a>\n</r>' ] || fail "$mode: tail is '$got'"
  # The head is still all zero bytes.
  cmp -s -n 65536 "$big" /dev/zero || fail "$mode: head changed"
  echo "$mode: edited at offset $offset"
done
rm -f "$big" "$scratch/big-link.xml"

# 2. A path of 10,000 nested elements.
deep="$scratch/deep.xml"
awk 'BEGIN {
  for (i = 1; i <= 10000; i++) printf "<e%d>", i
  printf "old"
  for (i = 10000; i >= 1; i--) printf "</e%d>", i
  printf "\n"
}' > "$deep"
path=$(awk 'BEGIN { for (i = 1; i <= 10000; i++) printf "/e%d", i }')
cp "$deep" "$scratch/deep.expected"
sed -i 's/>old</>new</' "$scratch/deep.expected"
"$tool" -i "$deep" -x "$path" -t new || fail "10,000-element path failed"
cmp -s "$deep" "$scratch/deep.expected" || fail "10,000-element path: wrong file"
"$tool" -i "$deep" -x "$path/e10001" -t x && fail "10,001st element found"
cmp -s "$deep" "$scratch/deep.expected" || fail "failed deep run changed the file"
echo "path of 10,000 elements edited"

# 3. Arguments: the longest single argument the system takes, and bytes that
# a tool relying on terminators or escapes would trip over.
plain="$scratch/plain.xml"
long=$(head -c $((128 * 1024 - 1)) /dev/zero | tr '\0' 'x')
printf '<a>old</a>' > "$plain"
"$tool" -i "$plain" -x /a -t "$long" || fail "long argument failed"
[ "$(cat "$plain")" = "<a>$long</a>" ] || fail "long argument: wrong file"
odd=$'line one\nline\ttwo\r\n\x01\x7f\xff -i "quoted" \\ %s %n $HOME `id`'
printf '<a>old</a>' > "$plain"
"$tool" -i "$plain" -x /a -t "$odd" || fail "odd bytes failed"
[ "$(cat "$plain")" = "<a>$odd</a>" ] || fail "odd bytes: wrong file"
name=$'we\xffird\x01'
printf '<r><%s>old</%s></r>' "$name" "$name" > "$plain"
"$tool" -i "$plain" -x "/r/$name" -t ok || fail "odd element name failed"
[ "$(cat "$plain")" = "<r><$name>ok</$name></r>" ] || fail "odd name: wrong file"
odd_file="$scratch/"$'sp ace\nnew-line -t.xml'
printf '<a>old</a>' > "$odd_file"
"$tool" -i "$odd_file" -x /a -t ok || fail "odd file name failed"
[ "$(cat "$odd_file")" = "<a>ok</a>" ] || fail "odd file name: wrong file"
echo "long and odd arguments handled"
