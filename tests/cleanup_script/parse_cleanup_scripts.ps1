# The final cleanup script as the uninstaller writes it, read back the way
# Windows PowerShell 5.1 reads a .ps1 file and parsed by the real PowerShell
# parser: it must parse without errors, and its delete and shortcut lists must
# hold exactly the intended paths, whatever quote characters, dollars, backticks,
# blanks or Chinese characters the install folder and the user's folders hold.
using namespace System.Management.Automation.Language

param(
  [Parameter(Mandatory)] [string] $Helper,   # write_cleanup_scripts.exe
  [Parameter(Mandatory)] [string] $WorkDir   # a folder of this run's own
)
$ErrorActionPreference = 'Stop'

# U+2018 to U+201B end a single-quoted string just as ' does.
$installDirs = @(
  "C:\Games\O'Brien's Box"
  "C:\Games\$([char]0x2018)left"
  "C:\Games\right$([char]0x2019)"
  "C:\Games\low$([char]0x201A)9"
  "C:\Games\$([char]0x201B)reversed"
  # Read as three items, this removed the user's home folder.
  "C:\t\Box$([char]0x2019),`$HOME,$([char]0x2019)"
  "C:\Games\`$HOME `$(Remove-Item C:\x)"
  'C:\Games\back`tick`'
  'C:\Program Files\Corvel Box'
  "C:\$([char]0x6E38)$([char]0x620F)\Corvel$([char]0x6F14)$([char]0x793A)$([char]0x76D2)$([char]0x5B50)"
)
# User folders with quotes in them (O'Brien, O’Brien) reach the lists too.
$userProfile = "C:\users\O$([char]0x2019)Brien"
$environment = [ordered]@{
  USERPROFILE = $userProfile
  TMP = "$userProfile\AppData\Local\Temp"
  TEMP = "$userProfile\AppData\Local\Temp"
  PUBLIC = "C:\users\Public $([char]0x2018)`$x``"
  ProgramData = "C:\Program$([char]0x201B)Data"
}

function ConvertTo-WindowsPath([string] $unixPath) { 'Z:' + $unixPath.Replace('/', '\') }

# The texts Windows PowerShell 5.1 makes of a script's bytes: UTF-8 after a
# byte-order mark, else the system's ANSI code page (Western and Chinese systems).
function Get-Decodings([byte[]] $bytes) {
  if ($bytes.Length -ge 3 -and $bytes[0] -eq 0xEF -and $bytes[1] -eq 0xBB -and $bytes[2] -eq 0xBF) {
    return [ordered]@{ 'UTF-8 after its byte-order mark' = [Text.Encoding]::UTF8.GetString($bytes, 3, $bytes.Length - 3) }
  }
  return [ordered]@{
    'code page 1252' = [Text.Encoding]::GetEncoding(1252).GetString($bytes)
    'code page 936' = [Text.Encoding]::GetEncoding(936).GetString($bytes)
  }
}

# The values of `$name = @(...)`: each element must be a single-quoted literal,
# nothing PowerShell would evaluate.
function Get-LiteralList([Ast] $script, [string] $name) {
  $assignment = $script.Find({ param($n) $n -is [AssignmentStatementAst] -and $n.Left.VariablePath.UserPath -eq $name }, $true)
  if (-not $assignment) { throw "no assignment to `$$name" }
  $statements = $assignment.Right.Expression.SubExpression.Statements
  if ($statements.Count -ne 1) { throw "`$$name holds $($statements.Count) statements" }
  $expression = $statements[0].PipelineElements[0].Expression
  $elements = if ($expression -is [ArrayLiteralAst]) { $expression.Elements } else { @($expression) }
  foreach ($element in $elements) {
    if ($element -isnot [StringConstantExpressionAst] -or $element.StringConstantType -ne 'SingleQuoted') {
      throw "`$$name holds something other than a literal: $($element.Extent.Text)"
    }
  }
  return , [string[]] @($elements | ForEach-Object Value)
}

function Assert-SameList([string[]] $actual, [string[]] $expected, [string] $what) {
  $difference = Compare-Object $actual $expected -SyncWindow 0 -CaseSensitive
  if ($actual.Count -ne $expected.Count -or $difference) {
    throw "$what differs:`n  parsed:   $($actual -join "`n            ")`n  intended: $($expected -join "`n            ")"
  }
}

Remove-Item -LiteralPath $WorkDir -Recurse -Force -ErrorAction SilentlyContinue
New-Item -ItemType Directory -Path $WorkDir | Out-Null
$casesFile = Join-Path $WorkDir 'cases.json'
[IO.File]::WriteAllText($casesFile, (@{ environment = $environment; installDirs = $installDirs } | ConvertTo-Json -Depth 3),
  [Text.UTF8Encoding]::new($false))
& wine $Helper (ConvertTo-WindowsPath $casesFile) (ConvertTo-WindowsPath $WorkDir)
if ($LASTEXITCODE -ne 0) { throw "write_cleanup_scripts.exe failed with exit code $LASTEXITCODE" }

$passed = 0
$failed = 0
for ($i = 0; $i -lt $installDirs.Count; $i++) {
  foreach ($localData in 0, 1) {
    $case = "install folder $($installDirs[$i])$(if ($localData) { ', with local data' })"
    $base = Join-Path $WorkDir "case-$i-$localData"
    $intended = Get-Content -LiteralPath "$base.json" -Raw -Encoding utf8 | ConvertFrom-Json
    $decodings = Get-Decodings ([IO.File]::ReadAllBytes("$base.ps1"))
    foreach ($decoding in $decodings.GetEnumerator()) {
      try {
        $tokens = $null
        $errors = $null
        $script = [Parser]::ParseInput($decoding.Value, [ref] $tokens, [ref] $errors)
        if ($errors.Count -gt 0) {
          throw "$($errors.Count) parse errors, the first: $($errors[0].Message) at '$($errors[0].Extent.Text)'"
        }
        $deletePaths = Get-LiteralList $script 'deletePaths'
        Assert-SameList $deletePaths $intended.deletePaths 'the delete list'
        Assert-SameList (Get-LiteralList $script 'shortcutPaths') $intended.shortcutPaths 'the shortcut list'
        Assert-SameList (Get-LiteralList $script 'leftNames') $intended.leftNames 'the names left in the folder'
        # What the lists are meant to hold, told apart from the uninstaller's own lists.
        if ($localData) {
          $tempData = "$($environment.TMP)\TessalySetup"
          if ($deletePaths -cnotcontains $installDirs[$i] -or $deletePaths -cnotcontains $tempData) {
            throw "the delete list lacks the install folder or $tempData"
          }
        } else {
          Assert-SameList $deletePaths @($installDirs[$i]) 'the delete list without local data'
        }
        $passed++
      } catch {
        Write-Host "FAIL $case, read as $($decoding.Key): $_"
        $failed++
      }
    }
  }
}
Write-Host "$passed passed, $failed failed"
if ($failed -gt 0) { exit 1 }
