// An MCP server built on the official TypeScript SDK, serving the two OP.GG tools over the
// Streamable HTTP transport on loopback, for the integration tests of the MCP client.
//
//   node server.mjs <fixture folder>      prints the port it listens on, then serves until
//                                         its standard input closes or it is terminated.
//
// POST /sse/mcp    stateful sessions, answers as event streams
// POST /json/mcp   stateful sessions, answers as JSON bodies (enableJsonResponse)
// GET  /control/log             every JSON-RPC message received, in order, with its headers
// POST /control/reset           forgets the log, the scripted answers and the delay
// POST /control/close-sessions  closes every open session (later requests with its id: 404)
// POST /control/script          {"tool": name, "answers": [answer, ...]}: the next calls of the
//                               tool take these answers in order, then the default ones again.
//                               answer: {"fixture": file} | {"text": t} | {"structured": v}
//                                       | {"error": text} (a tool result with isError)
// POST /control/delay           {"initializeMs": n}: initialize answers after n ms

import http from 'node:http';
import { randomUUID } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

import { McpServer } from '@modelcontextprotocol/sdk/server/mcp.js';
import { StreamableHTTPServerTransport } from '@modelcontextprotocol/sdk/server/streamableHttp.js';
import { isInitializeRequest } from '@modelcontextprotocol/sdk/types.js';
import * as z from 'zod';

const fixtureDir = process.argv[2];
if (!fixtureDir) {
  console.error('usage: server.mjs <fixture folder>');
  process.exit(2);
}

const championName = z.string().regex(/^[A-Z0-9_]+$/, 'UPPER_SNAKE_CASE champion name');
const position = z.enum(['top', 'jungle', 'mid', 'adc', 'support']);

// Exactly the arguments the client is meant to send: anything else fails validation.
const analysisInput = z.strictObject({
  champion: championName,
  desired_output_fields: z.array(z.string()).min(1),
  game_mode: z.string(),
  position,
  tier: z.string().optional(),
});
const matchupInput = z.strictObject({
  my_champion: championName,
  opponent_champion: championName,
  position,
});

let log = [];
let scripts = new Map();
let initializeDelayMs = 0;
const sessions = { sse: new Map(), json: new Map() };

const fixture = (name) => readFileSync(join(fixtureDir, name), 'utf8');
const textResult = (text) => ({ content: [{ type: 'text', text }] });

function defaultAnalysis(args) {
  switch (args.champion) {
    case 'JINX': return { fixture: 'opgg_analysis_jinx_aram_2026-10-18.txt' };
    case 'MONKEY_KING': return { fixture: 'opgg_analysis_wukong_jungle.txt' };
    default: return { text: `Champion not found: ${args.champion}` };
  }
}

function answer(tool, args, fallback) {
  const queue = scripts.get(tool);
  const next = queue && queue.length > 0 ? queue.shift() : fallback(args);
  if (next.fixture) return textResult(fixture(next.fixture));
  if (next.text !== undefined) return textResult(next.text);
  if (next.structured !== undefined)
    return { content: [{ type: 'text', text: JSON.stringify(next.structured) }], structuredContent: next.structured };
  if (next.error !== undefined) return { content: [{ type: 'text', text: next.error }], isError: true };
  throw new Error(`bad scripted answer for ${tool}`);
}

function makeServer() {
  const server = new McpServer({ name: 'OP.GG MCP test peer', version: '1.0.0' });
  server.registerTool('lol_get_champion_analysis',
    { description: 'champion analysis', inputSchema: analysisInput },
    async (args) => answer('lol_get_champion_analysis', args, defaultAnalysis));
  server.registerTool('lol_get_lane_matchup_guide',
    { description: 'lane matchup guide', inputSchema: matchupInput },
    async (args) => answer('lol_get_lane_matchup_guide', args, () => ({ text: 'No matchup guide available.' })));
  return server;
}

function record(kind, req, message) {
  log.push({
    endpoint: kind,
    method: message?.method ?? null,
    id: message?.id ?? null,
    session: req.headers['mcp-session-id'] ?? null,
    protocolVersion: req.headers['mcp-protocol-version'] ?? null,
    accept: req.headers['accept'] ?? null,
    contentType: req.headers['content-type'] ?? null,
    tool: message?.params?.name ?? null,
    arguments: message?.params?.arguments ?? null,
  });
}

function sendJson(res, status, value) {
  res.writeHead(status, { 'content-type': 'application/json' });
  res.end(JSON.stringify(value));
}

async function readBody(req) {
  const chunks = [];
  for await (const chunk of req) chunks.push(chunk);
  return Buffer.concat(chunks).toString('utf8');
}

async function handleMcp(kind, req, res) {
  const text = await readBody(req);
  let body;
  try {
    body = JSON.parse(text);
  } catch {
    return sendJson(res, 400, { jsonrpc: '2.0', error: { code: -32700, message: 'Parse error' }, id: null });
  }
  for (const message of Array.isArray(body) ? body : [body]) record(kind, req, message);

  const sessionId = req.headers['mcp-session-id'];
  if (sessionId !== undefined) {
    const transport = sessions[kind].get(sessionId);
    if (!transport)
      return sendJson(res, 404, { jsonrpc: '2.0', error: { code: -32001, message: 'Session not found' }, id: null });
    return transport.handleRequest(req, res, body);
  }
  if (!isInitializeRequest(body))
    return sendJson(res, 400, { jsonrpc: '2.0', error: { code: -32000, message: 'Bad Request: No valid session ID provided' }, id: null });

  if (initializeDelayMs > 0) await new Promise((resolve) => setTimeout(resolve, initializeDelayMs));
  const transport = new StreamableHTTPServerTransport({
    sessionIdGenerator: () => randomUUID(),
    enableJsonResponse: kind === 'json',
    onsessioninitialized: (id) => sessions[kind].set(id, transport),
  });
  transport.onclose = () => {
    if (transport.sessionId) sessions[kind].delete(transport.sessionId);
  };
  await makeServer().connect(transport);
  return transport.handleRequest(req, res, body);
}

async function handleControl(path, req, res) {
  const text = await readBody(req);
  const body = text ? JSON.parse(text) : {};
  switch (path) {
    case '/control/log': return sendJson(res, 200, log);
    case '/control/reset':
      log = [];
      scripts = new Map();
      initializeDelayMs = 0;
      return sendJson(res, 200, {});
    case '/control/close-sessions': {
      let closed = 0;
      for (const map of Object.values(sessions)) {
        for (const transport of [...map.values()]) {
          await transport.close();
          closed += 1;
        }
        map.clear();
      }
      return sendJson(res, 200, { closed });
    }
    case '/control/script':
      scripts.set(body.tool, [...(scripts.get(body.tool) ?? []), ...body.answers]);
      return sendJson(res, 200, {});
    case '/control/delay':
      initializeDelayMs = body.initializeMs ?? 0;
      return sendJson(res, 200, {});
    default: return sendJson(res, 404, { error: 'unknown control path' });
  }
}

const httpServer = http.createServer((req, res) => {
  const path = new URL(req.url, 'http://127.0.0.1').pathname;
  const done = (error) => {
    if (!error) return;
    console.error(`server.mjs: ${error?.stack ?? error}`);
    if (!res.headersSent) sendJson(res, 500, { error: String(error) });
  };
  if (req.method === 'POST' && path === '/sse/mcp') return handleMcp('sse', req, res).catch(done);
  if (req.method === 'POST' && path === '/json/mcp') return handleMcp('json', req, res).catch(done);
  if (path.startsWith('/control/')) return handleControl(path, req, res).catch(done);
  sendJson(res, 405, { error: 'method not allowed' });
});

httpServer.listen(0, '127.0.0.1', () => {
  process.stdout.write(`${httpServer.address().port}\n`);
});

// The test holds our standard input: when it goes away, so do we.
process.stdin.resume();
process.stdin.on('end', () => process.exit(0));
process.on('SIGTERM', () => process.exit(0));
