# The final cleanup script run for real, with the commands that would reach the
# system stubbed: it removes a folder that holds only the names the uninstaller
# left there, and touches nothing at all (no process, no registry value, no
# shortcut, no file) once the folder has gained a name, as when the product is
# installed again while the script waits.
param(
  [Parameter(Mandatory)] [string] $Helper,   # write_cleanup_scripts.exe
  [Parameter(Mandatory)] [string] $WorkDir   # a folder of this run's own
)
$ErrorActionPreference = 'Stop'

# Stand-ins for what would end processes, delete registry values, wait or pause;
# each call is written to the log. Files are deleted for real.
$stubs = @'
function taskkill.exe { Add-Content -LiteralPath $env:GUARD_LOG "taskkill $args" }
function Wait-Process {}
function Start-Sleep {}
function Remove-ItemProperty { Add-Content -LiteralPath $env:GUARD_LOG "Remove-ItemProperty $args" }
function Remove-Item([string] $LiteralPath, [switch] $Recurse, [switch] $Force) {
  if ($LiteralPath.StartsWith('HKCU:')) {
    Add-Content -LiteralPath $env:GUARD_LOG "Remove-Item $LiteralPath"
  } else {
    Microsoft.PowerShell.Management\Remove-Item -LiteralPath $LiteralPath -Recurse:$Recurse -Force:$Force
  }
}

'@

function Invoke-Case([string] $name, [string[]] $left, [string[]] $added) {
  $case = Join-Path $WorkDir $name
  $box = Join-Path $case "Box O'Brien"
  New-Item -ItemType Directory -Path (Join-Path $box 'assets') -Force | Out-Null
  Set-Content -LiteralPath (Join-Path $box 'assets/level.txt') 'x'
  Set-Content -LiteralPath (Join-Path $box '.corvel-install') 'app=CorvelDemoBox'
  foreach ($file in $added) { Set-Content -LiteralPath (Join-Path $box $file) 'new' }
  $shortcut = Join-Path $case 'Tessaly.lnk'
  Set-Content -LiteralPath $shortcut 'link'
  $script = Join-Path $case 'cleanup.ps1'
  & wine $Helper --guard ('Z:' + $script.Replace('/', '\')) $box $shortcut @left
  if ($LASTEXITCODE -ne 0) { throw "write_cleanup_scripts.exe failed with exit code $LASTEXITCODE" }
  # The helper wrote the Z: path; the script itself runs here, under its Unix name.
  $text = [IO.File]::ReadAllText($script, [Text.UTF8Encoding]::new($false)).TrimStart([char]0xFEFF)
  [IO.File]::WriteAllText($script, $stubs + $text, [Text.UTF8Encoding]::new($true))
  $log = Join-Path $case 'calls.log'
  Set-Content -LiteralPath $log -Value $null
  $env:GUARD_LOG = $log
  & (Join-Path $PSHOME 'pwsh') -NoProfile -NonInteractive -File $script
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

# Names compare as Windows compares them: letter case aside.
$left = @('.corvel-install', 'ASSETS')
$kept = Invoke-Case 'unchanged' $left @()
Check (-not (Test-Path -LiteralPath $kept.Box)) 'a folder holding only the names left is removed'
Check (-not (Test-Path -LiteralPath $kept.Shortcut)) 'its shortcut is removed'
Check ($kept.Calls -contains 'taskkill /IM Tessaly.exe /F') "the product's processes are ended: $($kept.Calls -join '; ')"
Check ($kept.Calls -contains 'Remove-Item HKCU:\Software\Microsoft\Windows\CurrentVersion\Uninstall\CorvelDemoBox') 'the uninstall entry is deleted'
Check (@($kept.Calls -like 'Remove-ItemProperty -LiteralPath HKCU:\Software\Microsoft\Windows\CurrentVersion\Run -Name *').Count -eq 6) 'the six start-up values are deleted'
Check (-not (Test-Path -LiteralPath $kept.Script)) 'the script deletes itself'

foreach ($added in @('Tessaly.exe'), @('.corvel-install.tmp')) {
  $changed = Invoke-Case "gained-$($added[0])" $left $added
  Check (Test-Path -LiteralPath (Join-Path $changed.Box 'assets/level.txt')) "with $added added, the folder's content stays"
  Check (Test-Path -LiteralPath (Join-Path $changed.Box $added[0])) "with $added added, the new file stays"
  Check (Test-Path -LiteralPath $changed.Shortcut) "with $added added, the shortcut stays"
  Check ($changed.Calls.Count -eq 0) "with $added added, no process is ended and no registry value deleted: $($changed.Calls -join '; ')"
  Check (-not (Test-Path -LiteralPath $changed.Script)) "with $added added, the script still deletes itself"
}
Write-Host "$failed failed"
if ($failed) { exit 1 }
