# Sourced (bash) by the demo and by the benchmarks that run the whole application against
# cirrulon-sim. write_session_preferences CONFIG_DIR BAUD writes the preferences they start from:
# the first-run tips closed, so the main monitor opens at once; a 15 s refresh; the first listed
# port, which is the simulator's, at the baud setting BAUD. The file is private to its user, as
# the application keeps it.
write_session_preferences() {
    local dir=$1 baud=$2
    mkdir -p "$dir"
    cat >"$dir/com.Pelorant.cirrulon.plist" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>FirstRun</key>
	<false/>
	<key>RefreshRate</key>
	<integer>15000</integer>
	<key>Connection</key>
	<dict>
		<key>Baud</key>
		<integer>$baud</integer>
		<key>Port</key>
		<integer>0</integer>
	</dict>
</dict>
</plist>
PLIST
    chmod 600 "$dir/com.Pelorant.cirrulon.plist"
}
