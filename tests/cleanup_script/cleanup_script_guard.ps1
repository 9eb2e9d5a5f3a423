# The final cleanup script run for real, with the commands that would reach the
# system stubbed: it removes a folder that holds only the names the uninstaller
# left there, and touches nothing at all (no process, no registry value, no
# shortcut, no file) once the folder has gained a name, as when the product is
# installed again while the script waits. Of what lies outside the folder it
# touches only what leads into it: the uninstall entry that names it, shortcuts
# to it, processes started from it; and nothing while another setup holds the
# one-setup claim.
param(
  [Parameter(Mandatory)] [string] $Helper,   # write_cleanup_scripts.exe
  [Parameter(Mandatory)] [string] $WorkDir   # a folder of this run's own
)
$ErrorActionPreference = 'Stop'

# Stand-ins for what would end processes, read or delete registry values, read
# shortcuts, wait or pause; each call that changes something is written to the
# log. The registry entry's InstallLocation is $env:GUARD_LOCATION (none when
# empty), the running processes are the "id|path" lines of $env:GUARD_PROCESSES,
# and a shortcut's target is its file's text. Files are deleted for real.
$stubs = @'
function Wait-Process {}
function Start-Sleep {}
function Remove-ItemProperty { Add-Content -LiteralPath $env:GUARD_LOG "Remove-ItemProperty $args" }
function Get-ItemProperty {
  if ($env:GUARD_LOCATION) { [pscustomobject]@{ InstallLocation = $env:GUARD_LOCATION } }
}
function Get-Process([string[]] $Name) {
  foreach ($line in @($env:GUARD_PROCESSES -split "`n" | Where-Object { $_ })) {
    $id, $path = $line -split '\|', 2
    if ($Name -contains [IO.Path]::GetFileNameWithoutExtension($path.Replace('\', '/'))) {
      [pscustomobject]@{ Id = [int] $id; Path = $path }
    }
  }
}
function Stop-Process([int] $Id, [switch] $Force) { Add-Content -LiteralPath $env:GUARD_LOG "Stop-Process $Id" }
function New-Object {
  $shell = [pscustomobject]@{}
  $shell | Add-Member -MemberType ScriptMethod -Name CreateShortcut -Value {
    param($path)
    [pscustomobject]@{ TargetPath = (Get-Content -LiteralPath $path -Raw).Trim() }
  }
  return $shell
}
function Test-Path([string] $LiteralPath) {
  if ($LiteralPath.StartsWith('HKCU:')) { return [bool] $env:GUARD_LOCATION }
  Microsoft.PowerShell.Management\Test-Path -LiteralPath $LiteralPath
}
function Remove-Item([string] $LiteralPath, [switch] $Recurse, [switch] $Force) {
  if ($LiteralPath.StartsWith('HKCU:')) {
    Add-Content -LiteralPath $env:GUARD_LOG "Remove-Item $LiteralPath"
    $env:GUARD_LOCATION = ''
  } else {
    Microsoft.PowerShell.Management\Remove-Item -LiteralPath $LiteralPath -Recurse:$Recurse -Force:$Force
  }
}

'@

# One run of the script on a fresh folder "Box O'Brien" in the case's folder.
# $Setup may name: Added (names a reinstall put in the folder), Registered (the
# uninstall began with the entry naming the folder), Location (the entry's
# InstallLocation now; 'BOX' for the folder), ShortcutTarget and Processes
# (paths; 'BOX\...' inside the folder), ClaimHeld (another setup runs).
function Invoke-Case([string] $name, [string[]] $left, [hashtable] $Setup) {
  $case = Join-Path $WorkDir $name
  $box = Join-Path $case "Box O'Brien"
  $inBox = { param($path) $path.Replace('BOX', $box) }
  New-Item -ItemType Directory -Path (Join-Path $box 'assets') -Force | Out-Null
  Set-Content -LiteralPath (Join-Path $box 'assets/level.txt') 'x'
  Set-Content -LiteralPath (Join-Path $box '.corvel-install') 'app=CorvelDemoBox'
  foreach ($file in @($Setup.Added)) { if ($file) { Set-Content -LiteralPath (Join-Path $box $file) 'new' } }
  $shortcut = Join-Path $case 'Tessaly.lnk'
  $target = if ($Setup.ContainsKey('ShortcutTarget')) { $Setup.ShortcutTarget } else { 'BOX\Tessaly.exe' }
  Set-Content -LiteralPath $shortcut (& $inBox $target)
  $claim = Join-Path $case 'setup-lock'
  $registered = if ($Setup.ContainsKey('Registered')) { $Setup.Registered } else { $true }
  $script = Join-Path $case 'cleanup.ps1'
  & wine $Helper --guard ('Z:' + $script.Replace('/', '\')) $box $shortcut $claim ([int] $registered) @left
  if ($LASTEXITCODE -ne 0) { throw "write_cleanup_scripts.exe failed with exit code $LASTEXITCODE" }
  # The helper wrote the Z: path; the script itself runs here, under its Unix name.
  $text = [IO.File]::ReadAllText($script, [Text.UTF8Encoding]::new($false)).TrimStart([char]0xFEFF)
  [IO.File]::WriteAllText($script, $stubs + $text, [Text.UTF8Encoding]::new($true))
  $log = Join-Path $case 'calls.log'
  Set-Content -LiteralPath $log -Value $null
  $env:GUARD_LOG = $log
  $env:GUARD_LOCATION = if ($Setup.ContainsKey('Location')) { & $inBox $Setup.Location } else { $box }
  $env:GUARD_PROCESSES = (@($Setup.Processes) | Where-Object { $_ } | ForEach-Object { & $inBox $_ }) -join "`n"
  $held = if ($Setup.ClaimHeld) { [IO.FileStream]::new($claim, 'OpenOrCreate', 'ReadWrite', 'None') }
  try {
    & (Join-Path $PSHOME 'pwsh') -NoProfile -NonInteractive -File $script
  } finally {
    if ($held) { $held.Dispose() }
  }
  return [pscustomobject]@{
    Box = $box; Shortcut = $shortcut; Script = $script
    Calls = @(Get-Content -LiteralPath $log | Where-Object { $_ })
  }
}

$failed = 0
function Check([bool] $condition, [string] $what) {
  if ($condition) { Write-Host "ok   $what" } else { Write-Host "FAIL $what"; $script:failed++ }
}

Remove-Item -LiteralPath $WorkDir -Recurse -Force -ErrorAction SilentlyContinue
New-Item -ItemType Directory -Path $WorkDir | Out-Null

$entryRemoved = 'Remove-Item HKCU:\Software\Microsoft\Windows\CurrentVersion\Uninstall\CorvelDemoBox'
$runValueRemovals = 'Remove-ItemProperty -LiteralPath HKCU:\Software\Microsoft\Windows\CurrentVersion\Run -Name *'

# Names compare as Windows compares them: letter case aside.
$left = @('.corvel-install', 'ASSETS')
# Process 11 runs from the folder; 12 is the product installed elsewhere, 13 in a
# folder whose name only starts like the removed one's, 14 another program.
$processes = @('11|BOX\Tessaly.exe', '12|/elsewhere/Box/Tessaly.exe', '13|BOX 2/Tessaly.exe', '14|BOX\bin\Other.exe')
$kept = Invoke-Case 'unchanged' $left @{ Processes = $processes }
Check (-not (Test-Path -LiteralPath $kept.Box)) 'a folder holding only the names left is removed'
Check (-not (Test-Path -LiteralPath $kept.Shortcut)) 'its shortcut is removed'
Check ((@($kept.Calls -like 'Stop-Process *') -join '; ') -eq 'Stop-Process 11') "only the product's process inside the folder is ended: $($kept.Calls -join '; ')"
Check (@($kept.Calls -eq $entryRemoved).Count -eq 1) 'the uninstall entry is deleted once'
Check (@($kept.Calls -like $runValueRemovals).Count -eq 6) 'the six start-up values are deleted'
Check (-not (Test-Path -LiteralPath $kept.Script)) 'the script deletes itself'

# What belongs to another installation stays, while the folder itself goes.
$others = @(
  @{ Name = 'entry-of-another-folder'; Setup = @{ Location = '/elsewhere/Box' } }
  @{ Name = 'entry-of-a-longer-name'; Setup = @{ Location = 'BOX 2' } }
  @{ Name = 'entry-not-ours-when-uninstall-began'; Setup = @{ Registered = $false } }
)
foreach ($other in $others) {
  $run = Invoke-Case $other.Name $left $other.Setup
  Check (-not (Test-Path -LiteralPath $run.Box)) "$($other.Name): the folder is removed"
  Check ($run.Calls.Count -eq 0) "$($other.Name): no registry value is deleted: $($run.Calls -join '; ')"
}
$elsewhere = Invoke-Case 'shortcut-elsewhere' $left @{ ShortcutTarget = '/elsewhere/Box/Tessaly.exe'; Processes = @('12|/elsewhere/Box/Tessaly.exe') }
Check (Test-Path -LiteralPath $elsewhere.Shortcut) 'a shortcut that leads elsewhere stays'
Check (@($elsewhere.Calls -like 'Stop-Process *').Count -eq 0) "a process that runs from elsewhere is not ended: $($elsewhere.Calls -join '; ')"

# A setup that holds the claim owns everything the script would touch.
$claimed = Invoke-Case 'claim-held' $left @{ ClaimHeld = $true; Processes = $processes }
Check (Test-Path -LiteralPath (Join-Path $claimed.Box 'assets/level.txt')) 'while another setup runs, the folder stays'
Check (Test-Path -LiteralPath $claimed.Shortcut) 'while another setup runs, the shortcut stays'
Check ($claimed.Calls.Count -eq 0) "while another setup runs, nothing is ended or deleted: $($claimed.Calls -join '; ')"
Check (-not (Test-Path -LiteralPath $claimed.Script)) 'while another setup runs, the script still deletes itself'

foreach ($added in @('Tessaly.exe'), @('.corvel-install.tmp')) {
  $changed = Invoke-Case "gained-$($added[0])" $left @{ Added = $added; Processes = $processes }
  Check (Test-Path -LiteralPath (Join-Path $changed.Box 'assets/level.txt')) "with $added added, the folder's content stays"
  Check (Test-Path -LiteralPath (Join-Path $changed.Box $added[0])) "with $added added, the new file stays"
  Check (Test-Path -LiteralPath $changed.Shortcut) "with $added added, the shortcut stays"
  Check ($changed.Calls.Count -eq 0) "with $added added, no process is ended and no registry value deleted: $($changed.Calls -join '; ')"
  Check (-not (Test-Path -LiteralPath $changed.Script)) "with $added added, the script still deletes itself"
}
Write-Host "$failed failed"
if ($failed) { exit 1 }
